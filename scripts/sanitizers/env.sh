# Sanitizer settings shared by `make test-asan` and `make fuzz`; sourced.
sanitizers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Reports name files and lines only with a symbolizer; clang does not bring one.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for sym in llvm-symbolizer llvm-symbolizer-14 /usr/lib/llvm-14/bin/llvm-symbolizer; do
    if command -v "$sym" >/dev/null; then
      ASAN_SYMBOLIZER_PATH=$(command -v "$sym")
      export ASAN_SYMBOLIZER_PATH
      break
    fi
  done
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:fast_unwind_on_malloc=0:malloc_context_size=40:${ASAN_OPTIONS_EXTRA:-}"
export LSAN_OPTIONS="suppressions=$sanitizers_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$sanitizers_dir/ubsan.supp"
