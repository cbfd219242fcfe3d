/* The ideal host's port on Windows: blocking ReadFile with the timeouts that
 * make it return as soon as any byte is there, or wait for the first one. */
#include "port.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

struct port {
    HANDLE handle;
    DWORD read_constant; /* the read timeout set last; 0: none yet */
};

static char error_text[256];

const char* port_error(void) { return error_text; }

static int fail(const char* what) {
    snprintf(error_text, sizeof error_text, "%s: Windows error %lu", what, (unsigned long)GetLastError());
    return -1;
}

/* MAXDWORD, MAXDWORD, constant: ReadFile returns with whatever is there,
 * else with the first byte that lands, else after the constant. Set only when
 * it changes: each call is a round trip to the driver. */
static int set_timeouts(port* p, DWORD read_constant) {
    if (p->read_constant == read_constant) return 0;
    COMMTIMEOUTS timeouts = {MAXDWORD, MAXDWORD, read_constant, 0, 10000};
    if (!SetCommTimeouts(p->handle, &timeouts)) return fail("SetCommTimeouts");
    p->read_constant = read_constant;
    return 0;
}

int port_set_rate(port* p, int rate) {
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(p->handle, &dcb)) return fail("GetCommState");
    dcb.BaudRate = (DWORD)rate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(p->handle, &dcb)) return fail("SetCommState");
    return 0;
}

port* port_open(const char* name, int rate) {
    char path[64];
    snprintf(path, sizeof path, "\\\\.\\%s", name);
    port* p = calloc(1, sizeof *p);
    if (!p) return NULL;
    p->handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (p->handle == INVALID_HANDLE_VALUE) {
        fail(path);
        free(p);
        return NULL;
    }
    if (port_set_rate(p, rate) != 0 || set_timeouts(p, 5000) != 0) {
        port_close(p);
        return NULL;
    }
    return p;
}

void port_close(port* p) {
    if (!p) return;
    CloseHandle(p->handle);
    free(p);
}

int port_write(port* p, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        DWORD put = 0;
        if (!WriteFile(p->handle, bytes, (DWORD)count, &put, NULL)) return fail("WriteFile");
        if (put == 0) return fail("WriteFile wrote nothing");
        bytes += put;
        count -= put;
    }
    return 0;
}

size_t port_read(port* p, uint8_t* into, size_t count, int timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + (ULONGLONG)timeout_ms;
    size_t got = 0;
    /* Each ReadFile is bounded by the whole read's time; the loop by the deadline. */
    if (set_timeouts(p, (DWORD)timeout_ms) != 0) return 0;
    while (got < count && GetTickCount64() < deadline) {
        DWORD n = 0;
        if (!ReadFile(p->handle, into + got, (DWORD)(count - got), &n, NULL)) {
            fail("ReadFile");
            break;
        }
        got += n;
    }
    return got;
}
