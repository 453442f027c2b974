// SPDX-License-Identifier: MIT
/* The least program there is, linked like nubrix: what start-up costs without any code of ours. */
int main(void) { return 0; }
