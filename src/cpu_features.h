// SPDX-License-Identifier: MIT
// What the processor offers, as far as the newline kernels care. Written in C because the C library's
// interface for it is a C header that C++ compilers do not all accept.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero when the processor has SSE2: always on x86-64, asked of the processor on 32-bit x86, never
// elsewhere.
int nubrixCpuHasSse2(void);

// Non-zero when the processor has AVX2 and the kernel saves its registers (x86-64 only).
int nubrixCpuHasAvx2(void);

// Non-zero when the kernel reports, in the hardware capabilities of the auxiliary vector, that the processor
// has the vector unit named: NEON on 32-bit arm, the vector facility on s390x, MSA on mips, V (RVV 1.0) on
// riscv64. Zero on every other architecture. Reading the auxiliary vector makes no system call.
int nubrixCpuHasArmNeon(void);
int nubrixCpuHasS390Vector(void);
int nubrixCpuHasMipsMsa(void);
int nubrixCpuHasRiscvVector(void);

#ifdef __cplusplus
}
#endif
