/* The status walk of GetStatus (every item, full depth, no repository) with libsvn alone: the
 * limit GetStatus is measured against. Prints the number of items and the walk's own time in
 * nanoseconds, so that process start-up is not counted.
 *
 * usage: status_walk <working copy> <configuration directory> */
#include <svn_client.h>
#include <svn_config.h>
#include <svn_pools.h>

#include <apr_general.h>

#include <stdio.h>
#include <time.h>

/* Implements svn_wc_status_func3_t; baton counts the items. */
static svn_error_t* count_item(void* baton, const char* path, svn_wc_status2_t* status, apr_pool_t* pool) {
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

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: status_walk <working copy> <configuration directory>\n");
    return 2;
  }
  if (apr_initialize() != APR_SUCCESS) return 1;
  apr_pool_t* pool = svn_pool_create(NULL);
  svn_client_ctx_t* ctx = NULL;
  svn_error_t* error = svn_client_create_context(&ctx, pool);
  if (!error) error = svn_config_get_config(&ctx->config, argv[2], pool);
  long items = 0;
  long long started = now_ns();
  if (!error) {
    svn_opt_revision_t revision;
    revision.kind = svn_opt_revision_head;
    svn_revnum_t result_rev;
    error = svn_client_status4(&result_rev, argv[1], &revision, count_item, &items, svn_depth_infinity, TRUE,
                               FALSE, FALSE, FALSE, NULL, ctx, pool);
  }
  long long elapsed = now_ns() - started;
  if (error) {
    svn_handle_error2(error, stderr, FALSE, "status_walk: ");
    svn_error_clear(error);
    return 1;
  }
  printf("%ld %lld\n", items, elapsed);
  svn_pool_destroy(pool);
  apr_terminate();
  return 0;
}
