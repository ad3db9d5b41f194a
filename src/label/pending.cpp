// The bytes a failed send left in the command buffer: how many there are,
// and sending them on their own.
#include "label/buffer.h"
#include "mozelabel/label.h"
#include "mozelabel/moze_constants.h"

using namespace moze;

MOZE_API(int) SendPending(Printer *handle) {
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    // An empty queue is done: no write, so no probe or reconnect either.
    if (handle->context->buffer.length == 0) return 0;
    return SendCommandBuffer(handle);
}

MOZE_API(int) GetPendingBytes(Printer *handle, int *count) {
    const PrinterCall call(handle);
    if (!valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    if (count == nullptr) return MOZE_ERR_PARAMETER;
    // Counted with the port closed too, so that a caller can see what a
    // close would leave unsent.
    *count = handle->context->buffer.length;
    return 0;
}
