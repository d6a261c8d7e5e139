// A loadable module that is no COM server.
extern "C" __attribute__((visibility("default"))) int NotACOMServer() { return 1; }
