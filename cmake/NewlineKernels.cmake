# SPDX-License-Identifier: MIT
# The newline kernels whose instruction set is beyond the target's baseline are compiled, each in its own file
# under src/newline_kernel/, with that instruction set enabled for that file alone; the dispatch runs them
# only where the processor reports it (src/newline_kernel.h says which kernels each target builds). The
# target is told by the compiler's own macros, as the kernels' files tell it, so that a native build on
# such a machine gets the same flags as the cross build.
include(CheckCXXSourceCompiles)

function(nubrix_target_is variable condition)
  check_cxx_source_compiles("#if !(${condition})\n#error not this target\n#endif\nint main() { return 0; }" ${variable})
endfunction()

nubrix_target_is(NUBRIX_TARGET_ARMHF
  "defined(__arm__) && !defined(__aarch64__) && defined(__ARM_PCS_VFP) && __ARM_ARCH >= 7 && __ARM_ARCH_PROFILE == 'A'")
nubrix_target_is(NUBRIX_TARGET_S390X "defined(__s390x__)")
nubrix_target_is(NUBRIX_TARGET_MIPS64 "defined(__mips__) && defined(_ABI64) && _MIPS_SIM == _ABI64")
nubrix_target_is(NUBRIX_TARGET_RISCV64 "defined(__riscv) && __riscv_xlen == 64")

# NUBRIX_OPTIONAL_KERNEL_FUNCTION names the kernel that alone may hold the unit's instructions, which a test
# checks in the executable's disassembly (checks/kernel_isolation.py).
set(nubrix_kernel_isa_options "")
set(NUBRIX_OPTIONAL_KERNEL_FUNCTION "")
if(NUBRIX_TARGET_ARMHF)
  set_source_files_properties(src/newline_kernel/neon.cc PROPERTIES COMPILE_OPTIONS -mfpu=neon)
  set(nubrix_kernel_isa_options "neon.cc: -mfpu=neon")
  set(NUBRIX_OPTIONAL_KERNEL_FUNCTION countNewlinesNeon)
elseif(NUBRIX_TARGET_S390X)
  set_source_files_properties(src/newline_kernel/zvector.cc PROPERTIES COMPILE_OPTIONS "-march=z13;-mzvector")
  set(nubrix_kernel_isa_options "zvector.cc: -march=z13 -mzvector")
  set(NUBRIX_OPTIONAL_KERNEL_FUNCTION countNewlinesZvector)
elseif(NUBRIX_TARGET_MIPS64)
  set_source_files_properties(src/newline_kernel/msa.cc PROPERTIES COMPILE_OPTIONS -mmsa)
  set(nubrix_kernel_isa_options "msa.cc: -mmsa")
  set(NUBRIX_OPTIONAL_KERNEL_FUNCTION countNewlinesMsa)
elseif(NUBRIX_TARGET_RISCV64)
  set(NUBRIX_OPTIONAL_KERNEL_FUNCTION countNewlinesRvv)  # its instructions are enabled in its assembly alone
endif()
if(nubrix_kernel_isa_options)
  message(STATUS "nubrix: newline kernel beyond the baseline, compiled alone with ${nubrix_kernel_isa_options}")
endif()
