/* The automation library of the query program (libsorbmxi.so): another program loads
 * query files, runs them and reads the rows of their answers.
 *
 * Usable from C and C++. Texts are UTF-8; a null text pointer counts as an empty text.
 * Every function answers 1 on success and 0 on failure unless said otherwise, never
 * shows a window and never lets an error escape; the messages of the engine and of the
 * destinations go to standard error.
 *
 * Installation: the first call initialises the library once, looking for the
 * installation directory (the one holding OPER.MXF) in the directory of the client's
 * executable, then in $SORBELIN_ROOTDIR, then in the RootDir key of
 * /etc/sorbelin/sorbelin.conf. A client usually sets SORBELIN_ROOTDIR to the directory
 * of libsorbmxi.so. When that initialisation fails, every function answers its failure
 * value. Everything is released at process end.
 *
 * The library holds the whole query engine, and the destination plug-ins it loads take
 * their classes from it: a client that loads it at run time (dlopen, Python ctypes)
 * must load it with RTLD_GLOBAL. Linking with -lsorbmxi needs nothing more.
 *
 * Queries are registered under a name, found without regard to case. Calls from several
 * threads are served one at a time.
 */
#ifndef SORBELIN_MXI_H
#define SORBELIN_MXI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SORBELIN_MXI_API __attribute__((visibility("default")))
#else
#define SORBELIN_MXI_API
#endif

/* Opens a designer window on a new query in a query program with windows; in a client's
 * process (no windows) always 0. */
SORBELIN_MXI_API int mxiNewQuery(void);
/* Loads a query file and registers it under `name`; its first step becomes the current
 * step. The login goes to the query's data model. 0 when the name is empty or already
 * registered, or when the file cannot be loaded or holds no step. */
SORBELIN_MXI_API int mxiLoadQuery(const char* name, const char* fileName, const char* userName,
                                  const char* password);
/* Runs every step; a prompt is answered with the values stored in the query. 0 when the
 * run fails, and also when a step (its statement, its login) or one of its destinations
 * reported an error: mxiLastError then names each such step with its error. */
SORBELIN_MXI_API int mxiRunQuery(const char* name);
/* Moves the answer of the current step to its first / next row. 1 also when the step has
 * no answer yet (the query is loaded but not run: there is no row to move); 0 when the
 * query or its current step is missing, or on failure. */
SORBELIN_MXI_API int mxiFirst(const char* name);
SORBELIN_MXI_API int mxiNext(const char* name);
/* 1 when the current step's answer is past its last row, and also when the query, the
 * step or the answer is missing; 0 otherwise. */
SORBELIN_MXI_API int mxiEof(const char* name);
/* Copies the text of column `index` (from 0) of the current row into `dest`: at most
 * destSize - 1 bytes, never cutting a UTF-8 character, ended with a zero. `dest`
 * receives an empty text first and stays empty on failure. */
SORBELIN_MXI_API int mxiGetField(const char* name, int index, char* dest, size_t destSize);
/* The number of columns of the current step's answer; 0 when there is none. */
SORBELIN_MXI_API int mxiFieldCount(const char* name);
/* Selects the current step. Steps are numbered from 1, as the program shows them
 * ("Etape 1"), so that 1 selects the first step. 0 when there is no such step. */
SORBELIN_MXI_API int mxiSetQueryStep(const char* name, int stepNumber);
/* Destroys the query and forgets its name; 0 when it is not registered. */
SORBELIN_MXI_API int mxiCloseQuery(const char* name);
/* The version of the library ("1.0.17"); never null. */
SORBELIN_MXI_API const char* mxiVersion(void);
/* Why the last call of the library failed, in the language of the user's settings (UTF-8;
 * for a run, one line per failed step: "step: error"); an empty text when it succeeded.
 * Never null; the text stays valid until the next call of the library from any thread. */
SORBELIN_MXI_API const char* mxiLastError(void);

#ifdef __cplusplus
}
#endif

#endif /* SORBELIN_MXI_H */
