/* The C interface between qvxgrep and its builder module, qvxgrep-builder.
 *
 * qvxgrep links qvx::search only, so that it starts without Qt and runs
 * where Qt is not installed. --builder opens the module (qvx::builder and Qt)
 * with dlopen. Each side carries its own copy of the core library, so a C++
 * object from one side means nothing to the other: only the plain values
 * below cross, and what the module allocates it also frees.
 */
#ifndef QVXGREP_BUILDER_MODULE_ABI_H
#define QVXGREP_BUILDER_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Changes whenever a structure or a function below changes; a module of
 * another version is refused rather than called. */
#define QVXGREP_BUILDER_ABI_VERSION 1

/* What the dialog opens on. Expression holds ExpressionLength bytes of
 * single-byte text; it need not end in a NUL. */
typedef struct QvxgrepBuilderRequest {
  const char* Expression;
  size_t ExpressionLength;
  int MatchCase;
  int WholeWords;
  int32_t Near;
  /* The component's TQVXKTDialogOptions as their bits (0x153 by default). */
  uint16_t DialogOptions;
} QvxgrepBuilderRequest;

/* What the user confirmed, or why the dialog could not open. The strings
 * belong to the module: hand the result back to qvxgrep_builder_release. */
typedef struct QvxgrepBuilderResult {
  char* Expression;
  size_t ExpressionLength;
  int MatchCase;
  int WholeWords;
  int32_t Near;
  char* Error; /* NUL-terminated, set with QVXGREP_BUILDER_FAILED */
} QvxgrepBuilderResult;

enum { QVXGREP_BUILDER_FAILED = -1, QVXGREP_BUILDER_CANCELLED = 0, QVXGREP_BUILDER_CONFIRMED = 1 };

/* The module's entry points, looked up by these names. */
#define QVXGREP_BUILDER_ABI_SYMBOL "qvxgrep_builder_abi_version"
#define QVXGREP_BUILDER_RUN_SYMBOL "qvxgrep_builder_run"
#define QVXGREP_BUILDER_RELEASE_SYMBOL "qvxgrep_builder_release"

typedef int (*QvxgrepBuilderAbiVersionFn)(void);
/* Opens the dialog, modally, on Request; fills Result (always, so that it
 * can always be released) and answers one of the three values above. Never
 * lets an exception out. */
typedef int (*QvxgrepBuilderRunFn)(const QvxgrepBuilderRequest* Request, QvxgrepBuilderResult* Result);
typedef void (*QvxgrepBuilderReleaseFn)(QvxgrepBuilderResult* Result);

int qvxgrep_builder_abi_version(void);
int qvxgrep_builder_run(const QvxgrepBuilderRequest* Request, QvxgrepBuilderResult* Result);
void qvxgrep_builder_release(QvxgrepBuilderResult* Result);

#ifdef __cplusplus
}
#endif

#endif
