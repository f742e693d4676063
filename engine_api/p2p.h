/* The engine library's C boundary: the nine functions that p2p.so exports, and the task states its
 * queries report.
 *
 * Handles, numbers and results are 32-bit. Records go by address and are laid out as
 * engine_api/record_layout.h gives them: a TaskParamBlock (XL_CreateTask, XL_DelTempFile) or a
 * TaskInfoBlock (XL_QueryTaskInfoEx). A record block is only borrowed for the duration of the call:
 * the library reads or fills it before it returns and keeps no pointer into it, so the caller may
 * free, move or rebuild the block as soon as the call is over. A null block gives 0 and is not touched.
 *
 * Every function may be called from any thread, at any time, before or after XL_Init; none of them
 * waits on the network. No C++ exception crosses this boundary. */
#ifndef MORVALIN_ENGINE_API_P2P_H_
#define MORVALIN_ENGINE_API_P2P_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The task states XL_QueryTaskInfoEx reports in the TaskInfoBlock's `stat` field. */
enum {
  XL_TASK_FAILED = 1,      /* failed, removed or deleted; a deleted handle stays so for good */
  XL_TASK_PAUSED = 2,      /* created, or stopped; XL_StartTask resumes it */
  XL_TASK_DOWNLOADING = 3, /* started: transferring, or waiting for its turn or a connection */
  XL_TASK_FINISHED = 4     /* the whole file is written */
};

/* Why a task failed: the TaskInfoBlock's `fail_code` whenever `stat` is XL_TASK_FAILED, 0 otherwise.
 * An HTTP status of 400 or more is kept in the code as XL_FAIL_HTTP_STATUS + status, so that 404
 * reads 10404; a status of 404 or 410 means the file was not found. XL_FAIL_HTTP_STATUS alone (status
 * 0) is an error reply whose status the engine cannot tell. */
enum {
  XL_FAIL_NONE = 0,
  XL_FAIL_UNKNOWN = 1,           /* none of the reasons below */
  XL_FAIL_NO_CONNECTION = 2,     /* the server refused or could not be reached */
  XL_FAIL_TIMEOUT = 3,           /* no answer in time */
  XL_FAIL_NAME_NOT_RESOLVED = 4, /* the server's name could not be resolved */
  XL_FAIL_FILE_WRITE = 5,        /* the file or its folder cannot be created or written */
  XL_FAIL_DISK_FULL = 6,         /* no space left for the file */
  XL_FAIL_FILE_IN_USE = 7,       /* the file is held by another task */
  XL_FAIL_REMOVED = 8,           /* the task was deleted */
  XL_FAIL_TOO_SLOW = 9,          /* the server sent almost nothing (at most 1 KiB/s) for 60 s */
  XL_FAIL_HTTP_STATUS = 10000    /* + the HTTP status of the reply */
};

#define P2P_EXPORT __attribute__((visibility("default")))

/* Makes the engine ready. Harmless when the engine already runs (calls before it start it). */
P2P_EXPORT int32_t XL_Init(void);
/* Stops the engine: partial downloads keep their control files so a later run resumes them. */
P2P_EXPORT int32_t XL_UnInit(void);
/* Creates a paused task from a TaskParamBlock; returns its handle (non-zero), or 0 for a null block. */
P2P_EXPORT uint32_t XL_CreateTask(const void* task_param_block);
P2P_EXPORT int32_t XL_StartTask(uint32_t handle);
P2P_EXPORT int32_t XL_StopTask(uint32_t handle);
P2P_EXPORT int32_t XL_DeleteTask(uint32_t handle);
/* Removes the temporary files of szFilename in szSavePath, given a TaskParamBlock image. */
P2P_EXPORT int32_t XL_DelTempFile(const void* task_param_block);
/* Fills a TaskInfoBlock with the task's state; 0 for an unknown handle or a null block. */
P2P_EXPORT int32_t XL_QueryTaskInfoEx(uint32_t handle, void* task_info_block);
/* Total download limit in KB/s (x 1024 bytes); 0 or less means no limit. */
P2P_EXPORT int32_t XL_SetSpeedLimit(int32_t kilobytes_per_second);

typedef int32_t (*XL_InitFn)(void);
typedef int32_t (*XL_UnInitFn)(void);
typedef uint32_t (*XL_CreateTaskFn)(const void*);
typedef int32_t (*XL_StartTaskFn)(uint32_t);
typedef int32_t (*XL_StopTaskFn)(uint32_t);
typedef int32_t (*XL_DeleteTaskFn)(uint32_t);
typedef int32_t (*XL_DelTempFileFn)(const void*);
typedef int32_t (*XL_QueryTaskInfoExFn)(uint32_t, void*);
typedef int32_t (*XL_SetSpeedLimitFn)(int32_t);

#ifdef __cplusplus
}
#endif

#endif /* MORVALIN_ENGINE_API_P2P_H_ */
