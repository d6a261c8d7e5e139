/* The status walk of GetStatus (every item, full depth, no repository) with libsvn alone, through
 * the 1.6-compatible call (svn_client_status4, which builds an entry per item) or through the
 * current one (svn_client_status6, whose reports carry no entry). Prints the number of items, the
 * walk's own time in nanoseconds (process start-up is not counted) and its peak resident memory
 * in KiB.
 *
 * usage: status_walk 1.6|current <working copy> <configuration directory>
 *        status_walk --peak-of <program> [arguments...]
 * The second form runs the program and prints, after its output, "peak_kb <KiB>": a child forked
 * from this small process has a peak of its own, where one spawned from the large benchmark
 * process would carry the benchmark's size as its peak. */
#include <svn_client.h>
#include <svn_config.h>
#include <svn_pools.h>

#include <apr_general.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Implements svn_wc_status_func3_t; baton counts the items. */
static svn_error_t* count_item(void* baton, const char* path, svn_wc_status2_t* status, apr_pool_t* pool) {
  (void)path;
  (void)pool;
  if (status) ++*(long*)baton;
  return SVN_NO_ERROR;
}

/* Implements svn_client_status_func_t; baton counts the items. */
static svn_error_t* count_report(void* baton, const char* path, const svn_client_status_t* status,
                                 apr_pool_t* pool) {
  (void)path;
  (void)pool;
  if (status) ++*(long*)baton;
  return SVN_NO_ERROR;
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long peak_kb(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  if (!status) return 0;
  while (fgets(line, sizeof line, status))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
  fclose(status);
  return kb;
}

static int peak_of(char** argv) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  printf("\npeak_kb %ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "--peak-of") == 0) return peak_of(argv + 2);
  if (argc != 4 || (strcmp(argv[1], "1.6") != 0 && strcmp(argv[1], "current") != 0)) {
    fprintf(stderr, "usage: status_walk 1.6|current <working copy> <configuration directory>\n");
    return 2;
  }
  const int compatible = strcmp(argv[1], "1.6") == 0;
  const char* wc = argv[2];
  if (apr_initialize() != APR_SUCCESS) return 1;
  apr_pool_t* pool = svn_pool_create(NULL);
  svn_client_ctx_t* ctx = NULL;
  svn_error_t* error = svn_client_create_context(&ctx, pool);
  if (!error) error = svn_config_get_config(&ctx->config, argv[3], pool);
  long items = 0;
  long long started = now_ns();
  if (!error) {
    svn_opt_revision_t revision;
    revision.kind = svn_opt_revision_head;
    svn_revnum_t result_rev;
    /* The arguments GetStatus passes, and that the 1.6-compatible call hands on. */
    if (compatible)
      error = svn_client_status4(&result_rev, wc, &revision, count_item, &items, svn_depth_infinity, TRUE, FALSE,
                                 FALSE, FALSE, NULL, ctx, pool);
    else
      error = svn_client_status6(&result_rev, ctx, wc, &revision, svn_depth_infinity, TRUE, FALSE, TRUE, FALSE,
                                 FALSE, TRUE, NULL, count_report, &items, pool);
  }
  long long elapsed = now_ns() - started;
  if (error) {
    svn_handle_error2(error, stderr, FALSE, "status_walk: ");
    svn_error_clear(error);
    return 1;
  }
  printf("%ld %lld %ld\n", items, elapsed, peak_kb());
  svn_pool_destroy(pool);
  apr_terminate();
  return 0;
}
