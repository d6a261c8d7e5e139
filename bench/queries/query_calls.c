/* The library calls that Log, Annotate and Cat make, with libsvn alone: the limit the operations are
 * measured against. Prints the number of items (log entries and changed paths, blame lines, bytes)
 * and the call's own time in nanoseconds (process start-up is not counted).
 *
 * usage: query_calls log|blame|cat <URL> <configuration directory> */
#include <svn_client.h>
#include <svn_config.h>
#include <svn_diff.h>
#include <svn_pools.h>
#include <svn_props.h>

#include <apr_general.h>
#include <apr_hash.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Implements svn_log_entry_receiver_t; baton counts the entries and their changed paths. */
static svn_error_t* count_entry(void* baton, svn_log_entry_t* entry, apr_pool_t* pool) {
  (void)pool;
  *(long*)baton += 1 + (entry->changed_paths2 ? (long)apr_hash_count(entry->changed_paths2) : 0);
  return SVN_NO_ERROR;
}

/* Implements svn_client_blame_receiver2_t; baton counts the lines. */
static svn_error_t* count_line(void* baton, apr_int64_t line_no, svn_revnum_t revision, const char* author,
                               const char* date, svn_revnum_t merged_revision, const char* merged_author,
                               const char* merged_date, const char* merged_path, const char* line,
                               apr_pool_t* pool) {
  (void)line_no, (void)revision, (void)author, (void)date, (void)merged_revision, (void)merged_author;
  (void)merged_date, (void)merged_path, (void)line, (void)pool;
  ++*(long*)baton;
  return SVN_NO_ERROR;
}

/* The content kept in one growing buffer, as a caller that keeps it must. */
struct buffer {
  char* data;
  size_t size, capacity;
};

/* Implements svn_write_fn_t. */
static svn_error_t* gather(void* baton, const char* data, apr_size_t* len) {
  struct buffer* b = baton;
  if (b->size + *len > b->capacity) {
    size_t capacity = b->capacity ? b->capacity * 2 : 65536;
    while (capacity < b->size + *len) capacity *= 2;
    char* grown = realloc(b->data, capacity);
    if (!grown) return svn_error_create(APR_ENOMEM, NULL, NULL);
    b->data = grown;
    b->capacity = capacity;
  }
  memcpy(b->data + b->size, data, *len);
  b->size += *len;
  return SVN_NO_ERROR;
}

static svn_error_t* run(const char* what, const char* url, svn_client_ctx_t* ctx, long* items, apr_pool_t* pool) {
  svn_opt_revision_t head, first, unspecified;
  head.kind = svn_opt_revision_head;
  first.kind = svn_opt_revision_number;
  first.value.number = 1;
  unspecified.kind = svn_opt_revision_unspecified;
  if (strcmp(what, "log") == 0) {
    apr_array_header_t* targets = apr_array_make(pool, 1, sizeof(const char*));
    APR_ARRAY_PUSH(targets, const char*) = url;
    svn_opt_revision_range_t range;
    range.start = head;
    range.end = first;
    apr_array_header_t* ranges = apr_array_make(pool, 1, sizeof(svn_opt_revision_range_t*));
    APR_ARRAY_PUSH(ranges, svn_opt_revision_range_t*) = &range;
    apr_array_header_t* revprops = apr_array_make(pool, 3, sizeof(const char*));
    APR_ARRAY_PUSH(revprops, const char*) = SVN_PROP_REVISION_AUTHOR;
    APR_ARRAY_PUSH(revprops, const char*) = SVN_PROP_REVISION_DATE;
    APR_ARRAY_PUSH(revprops, const char*) = SVN_PROP_REVISION_LOG;
    return svn_client_log5(targets, &unspecified, ranges, 0, TRUE, FALSE, FALSE, revprops, count_entry, items, ctx,
                           pool);
  }
  if (strcmp(what, "blame") == 0)
    return svn_client_blame4(url, &head, &first, &head, svn_diff_file_options_create(pool), FALSE, FALSE,
                             count_line, items, ctx, pool);
  if (strcmp(what, "cat") == 0) {
    struct buffer content = {NULL, 0, 0};
    svn_stream_t* out = svn_stream_create(&content, pool);
    svn_stream_set_write(out, gather);
    svn_error_t* error = svn_client_cat2(out, url, &head, &head, ctx, pool);
    *items = (long)content.size;
    free(content.data);
    return error;
  }
  return svn_error_createf(SVN_ERR_INCORRECT_PARAMS, NULL, "unknown query '%s'", what);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: query_calls log|blame|cat <URL> <configuration directory>\n");
    return 2;
  }
  if (apr_initialize() != APR_SUCCESS) return 1;
  apr_pool_t* pool = svn_pool_create(NULL);
  svn_client_ctx_t* ctx = NULL;
  svn_error_t* error = svn_client_create_context(&ctx, pool);
  if (!error) error = svn_config_get_config(&ctx->config, argv[3], pool);
  long items = 0;
  long long started = now_ns();
  if (!error) error = run(argv[1], argv[2], ctx, &items, pool);
  long long elapsed = now_ns() - started;
  if (error) {
    svn_handle_error2(error, stderr, FALSE, "query_calls: ");
    svn_error_clear(error);
    return 1;
  }
  printf("%ld %lld\n", items, elapsed);
  svn_pool_destroy(pool);
  apr_terminate();
  return 0;
}
