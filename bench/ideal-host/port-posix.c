/* The ideal host's port on Linux: a non-blocking descriptor, poll() for each
 * next byte. */
#define _GNU_SOURCE
#include "port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

struct port {
    int fd;
};

/* Holds the last failure only. A plain timeout in port_read leaves it untouched, so the caller
   tells that case by the short count. */
static char error_text[256];

const char* port_error(void) { return error_text; }

/* Reads errno, so it has to run before any call that may change it; port_open calls it ahead of
   free(). */
static int fail(const char* what) {
    snprintf(error_text, sizeof error_text, "%s: %s", what, strerror(errno));
    return -1;
}

static speed_t speed_of(int rate) {
    switch (rate) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    /* B0 marks a rate outside the table; port_set_rate refuses it before the line is touched. */
    default: return B0;
    }
}

int port_set_rate(port* p, int rate) {
    struct termios t;
    if (tcgetattr(p->fd, &t) != 0) return fail("tcgetattr");
    cfmakeraw(&t);
    /* cfmakeraw leaves these two flags alone; with them set, flow control could still act on bytes
       of binary data. */
    t.c_iflag &= ~(tcflag_t)(IXOFF | IXANY);
    t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    /* With both at 0, read() returns at once even when nothing has arrived; port_read does the
       waiting in poll(). */
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (speed_of(rate) == B0) {
        errno = EINVAL;
        return fail("rate");
    }
    cfsetispeed(&t, speed_of(rate));
    cfsetospeed(&t, speed_of(rate));
    /* TCSANOW does not wait for queued output, so the caller changes the rate only once the chip
       has answered the last frame. */
    if (tcsetattr(p->fd, TCSANOW, &t) != 0) return fail("tcsetattr");
    return 0;
}

port* port_open(const char* name, int rate) {
    port* p = calloc(1, sizeof *p);
    if (!p) return NULL;
    /* O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps open()
       from waiting for a carrier. */
    p->fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p->fd < 0) {
        fail(name);
        free(p);
        return NULL;
    }
    if (port_set_rate(p, rate) != 0) {
        port_close(p);
        return NULL;
    }
    return p;
}

void port_close(port* p) {
    /* NULL is accepted because a failed reopen in classic() leaves the job without a line, and
       main still closes it. */
    if (!p) return;
    close(p->fd);
    free(p);
}

static long long now_ms(void) {
    struct timespec ts;
    /* The monotonic clock keeps deadlines right when the system time is set. */
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int port_write(port* p, const uint8_t* bytes, size_t count) {
    /* One 10-second limit covers the whole buffer, however many partial writes it takes. Success
       means the driver took the bytes, not that they have left the wire. */
    const long long deadline = now_ms() + 10000;
    while (count > 0) {
        const ssize_t put = write(p->fd, bytes, count);
        if (put > 0) {
            bytes += put;
            count -= (size_t)put;
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) return fail("write");
        const long long left = deadline - now_ms();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return fail("write");
        }
        struct pollfd fd = {p->fd, POLLOUT, 0};
        /* The result can be ignored: the next write() either proceeds or reports the error. */
        poll(&fd, 1, (int)left);
    }
    return 0;
}

size_t port_read(port* p, uint8_t* into, size_t count, int timeout_ms) {
    /* The limit covers all `count` bytes together: a 257-byte echo with 5000 ms gets 5000 ms in
       total, not per byte. */
    const long long deadline = now_ms() + timeout_ms;
    size_t got = 0;
    while (got < count) {
        const ssize_t n = read(p->fd, into + got, count - got);
        if (n > 0) {
            got += (size_t)n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            fail("read");
            break;
        }
        const long long left = deadline - now_ms();
        if (left <= 0) break;
        /* Woken by the first byte that lands: no sleep on a guess. */
        struct pollfd fd = {p->fd, POLLIN, 0};
        if (poll(&fd, 1, (int)left) < 0 && errno != EINTR) {
            fail("poll");
            break;
        }
        /* After an interrupted poll, revents is still the 0 it was set to, so the loop simply
           reads again. */
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            snprintf(error_text, sizeof error_text, "the line went away");
            break;
        }
    }
    return got;
}
