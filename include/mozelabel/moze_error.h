/**
 * @file moze_error.h
 * @brief Result codes and their messages in English and Chinese.
 *
 * Every function returns a signed 32-bit code: 0 is success, negative
 * values are the library's own codes (named MOZE_ERR_* in moze_constants.h),
 * positive values are operating-system error codes passed up unchanged
 * (GetLastError/WSAGetLastError on Windows, errno on Linux).
 */
#ifndef MOZELABEL_MOZE_ERROR_H
#define MOZELABEL_MOZE_ERROR_H

#include "moze_api.h"
#include "moze_constants.h"

/**
 * Writes the message for @p code into @p buffer + @p offset.
 *
 * @param[in]  code      a result code of the library (<= 0) or of the system (> 0)
 * @param[in]  language  MOZE_LANG_CHINESE (4) for Chinese, any other non-zero
 *                       value (MOZE_LANG_ENGLISH) for English, MOZE_LANG_AUTO
 *                       (0) to follow the user's default language
 * @param[out] buffer    receives the NUL-terminated message
 * @param[in]  offset    where the message starts in @p buffer
 * @param[in]  size      size of @p buffer counted from its beginning; the room
 *                       for the message is size - offset
 * @return 0 when a library message was written; -2 when it does not fit (the
 *         room is left all NUL); for a system code the number of characters
 *         stored, or the system's own error code when it has no message;
 *         -1 for a null buffer, a negative size or offset, or offset > size
 *         (nothing is written then).
 * @warning Windows stores the texts in code page 936 (GBK), Linux in UTF-8.
 */
MOZE_API(int) FormatError(int code, int language, char *buffer, int offset, int size);

/**
 * Writes the message for @p code in the user's default language: the same
 * as FormatError() with language MOZE_LANG_AUTO.
 *
 * @param[in]  code    a result code of the library (<= 0) or of the system (> 0)
 * @param[out] buffer  receives the NUL-terminated message
 * @param[in]  offset  where the message starts in @p buffer
 * @param[in]  size    size of @p buffer counted from its beginning
 * @return as FormatError().
 */
MOZE_API(int) moze_io_format_error(int code, char *buffer, int offset, int size);

/**
 * Puts a status byte of KVAD_GetPrinterStatus() into words: the names of
 * its set bits (MOZE_STATUS_* in moze_constants.h) from the lowest bit up,
 * for instance "out of paper, printing" (Chinese: "缺纸、正在打印"), or
 * "ready" ("就绪") for 0.
 *
 * @param[in]  status    the status byte, 0 to 255
 * @param[in]  language  as for FormatError()
 * @param[out] buffer    receives the NUL-terminated words
 * @param[in]  size      size of @p buffer
 * @return 0; -2 when the words do not fit (the buffer is left all NUL); -1
 *         for a null buffer, a negative size or a status outside 0 to 255
 *         (nothing is written then).
 * @warning Windows stores the Chinese words in code page 936 (GBK), Linux in UTF-8.
 */
MOZE_API(int) FormatStatus(int status, int language, char *buffer, int size);

#endif
