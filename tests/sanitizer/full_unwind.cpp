// Linked into the tests of the registered module when they are built with the sanitizers. APR keeps
// no frame pointers, so the fast unwinder stops inside it, before the library frames that the leak
// suppressions name: these tests unwind each allocation in full. ASAN_OPTIONS still applies over it.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
