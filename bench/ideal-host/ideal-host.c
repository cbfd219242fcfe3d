/* The ideal host: drives one write job through a serial port, sending the
 * bytes zantor-cli sends, and answers each chip answer the moment its last
 * byte lands. The bench's yardstick for zantor-cli's reaction.
 *
 * ideal-host PORT FAMILY IMAGE [BOOT]
 *   FAMILY: classic (H8/3052F and its kin: 2048-byte BOOT program, then
 *           115200), inquiry25 / inquiry20 (H8/3069F at 25 or 20 MHz),
 *           monitor (SH/7706A)
 *   IMAGE:  a raw binary loaded at address 0; every 256-byte page it covers
 *           is written (those zantor-cli writes for an S-record file that
 *           objcopy -I binary -O srec makes of it), the last padded with 0xFF
 *   BOOT:   the boot program file (classic; padded with 0x00 or cut to 2048)
 * Exit 0 when the chip took every page, 1 with a reason on stderr, 2 usage. */
#include "port.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    kPageSize = 256,
    kFlashSize = 0x80000,
    kBootSize = 2048,
    kBootBlock = 16,
    kAnswerMs = 5000,    /* any answer but the erase */
    kEraseMs = 45000,    /* the inquiry erase may take 40 s */
    kBurstAnswerMs = 505 /* as long as zantor-cli waits for a burst's answer */
};

typedef struct job {
    port* line;
    const char* name;
    uint8_t* image;
    size_t pages;
    uint8_t boot[kBootSize];
} job;

static int failed(const char* what) {
    fprintf(stderr, "ideal-host: %s%s%s\n", what, port_error()[0] ? ": " : "", port_error());
    return 1;
}

static int send(job* j, const uint8_t* bytes, size_t count) { return port_write(j->line, bytes, count); }

static int receive(job* j, uint8_t* into, size_t count, int timeout_ms) {
    return port_read(j->line, into, count, timeout_ms) == count ? 0 : -1;
}

/* One byte out, one byte back, which must be `expected`. */
static int exchange(job* j, uint8_t byte, uint8_t expected, int timeout_ms) {
    uint8_t answer = 0;
    if (send(j, &byte, 1) != 0 || receive(j, &answer, 1, timeout_ms) != 0) return -1;
    return answer == expected ? 0 : -1;
}

static int handshake(job* j, size_t burst_length, uint8_t confirm) {
    uint8_t burst[256] = {0};
    uint8_t answer = 0xFF;
    for (int sent = 1; sent <= 5; ++sent) {
        if (send(j, burst, burst_length) != 0) return -1;
        if (port_read(j->line, &answer, 1, kBurstAnswerMs) == 1) break;
    }
    if (answer != 0x00) return -1;
    return exchange(j, 0x55, confirm, kAnswerMs);
}

static int page_frames(job* j) {
    for (size_t page = 0; page < j->pages; ++page) {
        uint8_t frame[2 + kPageSize];
        uint8_t echo[kPageSize + 1];
        frame[0] = (uint8_t)(page >> 8);
        frame[1] = (uint8_t)page;
        memcpy(frame + 2, j->image + page * kPageSize, kPageSize);
        if (send(j, frame, sizeof frame) != 0 || receive(j, echo, sizeof echo, kAnswerMs) != 0) return -1;
        if (memcmp(echo, frame + 2, kPageSize) != 0 || echo[kPageSize] != 0x53) return -1;
    }
    return 0;
}

static int classic(job* j) {
    if (handshake(j, 256, 0xAA) != 0) return failed("classic handshake");
    if (exchange(j, 0x08, 0x08, kAnswerMs) != 0 || exchange(j, 0x00, 0x00, kAnswerMs) != 0)
        return failed("boot program length");
    for (size_t at = 0; at < kBootSize; at += kBootBlock) {
        uint8_t echo[kBootBlock];
        if (send(j, j->boot + at, kBootBlock) != 0 || receive(j, echo, kBootBlock, kAnswerMs) != 0)
            return failed("boot program block");
    }
    uint8_t accept = 0;
    if (receive(j, &accept, 1, kAnswerMs) != 0 || accept != 0xAA) return failed("boot program accept byte");
    /* The chip takes the new rate on a fresh line only. */
    port_close(j->line);
    j->line = port_open(j->name, 115200);
    if (!j->line) return failed("reopen at 115200");
    return page_frames(j) == 0 ? 0 : failed("page frame");
}

static uint8_t checksum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return (uint8_t)(0u - sum);
}

/* An inquiry answer: response byte, size, data, checksum. Data into `data`
 * (room for 256), its size returned; -1 when it did not come whole. */
static int inquire(job* j, uint8_t command, uint8_t* data) {
    uint8_t head[2];
    if (send(j, &command, 1) != 0 || receive(j, head, 2, kAnswerMs) != 0) return -1;
    if (head[0] != command + 0x10 || receive(j, data, head[1] + 1u, kAnswerMs) != 0) return -1;
    return head[1];
}

static int acknowledged(job* j, const uint8_t* frame, size_t count, int timeout_ms) {
    uint8_t answer = 0;
    if (send(j, frame, count) != 0 || receive(j, &answer, 1, timeout_ms) != 0) return -1;
    return answer == 0x06 ? 0 : -1;
}

/* The code of the list's entry named exactly HD64F3069. */
static int find_code(const uint8_t* list, int size, uint8_t code[4]) {
    int at = 1;
    for (int entry = 0; size > 0 && entry < list[0] && at < size; ++entry) {
        const int n = list[at];
        if (n < 4 || at + 1 + n > size) break;
        if (n - 4 == 9 && memcmp(list + at + 5, "HD64F3069", 9) == 0) {
            memcpy(code, list + at + 1, 4);
            return 0;
        }
        at += 1 + n;
    }
    return -1;
}

static int inquiry(job* j, int clock_mhz) {
    const int multiplier = clock_mhz == 25 ? 6 : 3;
    const int rate = 19200 * multiplier;
    uint8_t data[257];
    if (handshake(j, 30, 0xE6) != 0) return failed("inquiry handshake");
    const int size = inquire(j, 0x20, data);
    uint8_t select[7] = {0x10, 0x04};
    if (size < 0 || find_code(data, size, select + 2) != 0) return failed("query device");
    select[6] = checksum(select, 6);
    if (acknowledged(j, select, sizeof select, kAnswerMs) != 0) return failed("select device");
    if (inquire(j, 0x21, data) < 0) return failed("query clock mode");
    const uint8_t mode[] = {0x11, 0x01, 0x00, 0xEE};
    if (acknowledged(j, mode, sizeof mode, kAnswerMs) != 0) return failed("select clock mode");
    const int r = rate / 100, f = clock_mhz * 100;
    uint8_t set_rate[10] = {0x3F, 0x07, (uint8_t)(r >> 8), (uint8_t)r, (uint8_t)(f >> 8), (uint8_t)f, 0x01, 0x01, 0x00};
    set_rate[9] = checksum(set_rate, 9);
    if (acknowledged(j, set_rate, sizeof set_rate, kAnswerMs) != 0) return failed("set bit rate");
    if (port_set_rate(j->line, rate) != 0) return failed("new rate");
    const uint8_t confirm = 0x06, erase = 0x40, program = 0x43;
    if (acknowledged(j, &confirm, 1, kAnswerMs) != 0) return failed("confirm bit rate");
    if (inquire(j, 0x25, data) < 0 || inquire(j, 0x27, data) < 0) return failed("query user area, programming unit");
    if (acknowledged(j, &erase, 1, kEraseMs) != 0) return failed("erase");
    if (acknowledged(j, &program, 1, kAnswerMs) != 0) return failed("enter programming");
    for (size_t page = 0; page < j->pages; ++page) {
        for (unsigned half = 0; half < 2; ++half) {
            const uint32_t address = (uint32_t)(page * kPageSize + half * 128);
            uint8_t frame[134] = {0x50, (uint8_t)(address >> 24), (uint8_t)(address >> 16), (uint8_t)(address >> 8),
                                  (uint8_t)address};
            memcpy(frame + 5, j->image + address, 128);
            frame[133] = checksum(frame, 133);
            if (acknowledged(j, frame, sizeof frame, kAnswerMs) != 0) return failed("programming frame");
        }
    }
    const uint8_t end[] = {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4};
    return acknowledged(j, end, sizeof end, kAnswerMs) == 0 ? 0 : failed("end frame");
}

static int monitor(job* j) {
    if (exchange(j, '1', '1', kAnswerMs) != 0) return failed("monitor check");
    uint8_t count = 0, erase = 'E', progress = 0;
    if (send(j, &erase, 1) != 0 || receive(j, &count, 1, kAnswerMs) != 0) return failed("erase");
    for (int answers = 0; progress != 'S'; ++answers)
        if (answers > 2 * count + 16 || receive(j, &progress, 1, kEraseMs) != 0) return failed("erase progress");
    return page_frames(j) == 0 ? 0 : failed("page frame");
}

static long read_file(const char* path, uint8_t* into, size_t most) {
    FILE* file = fopen(path, "rb");
    if (!file) return -1;
    const size_t got = fread(into, 1, most, file);
    fclose(file);
    return (long)got;
}

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        fprintf(stderr, "usage: ideal-host PORT classic|inquiry25|inquiry20|monitor IMAGE [BOOT]\n");
        return 2;
    }
    const char* family = argv[2];
    static job j;
    j.name = argv[1];
    j.image = malloc(kFlashSize);
    if (!j.image) return 1;
    memset(j.image, 0xFF, kFlashSize);
    const long size = read_file(argv[3], j.image, kFlashSize);
    if (size <= 0) {
        fprintf(stderr, "ideal-host: cannot read %s, or it is empty\n", argv[3]);
        return 2;
    }
    j.pages = ((size_t)size + kPageSize - 1) / kPageSize;
    if (argc == 5 && read_file(argv[4], j.boot, kBootSize) < 0) {
        fprintf(stderr, "ideal-host: cannot read %s\n", argv[4]);
        return 2;
    }
    const int monitor_family = strcmp(family, "monitor") == 0;
    j.line = port_open(j.name, monitor_family ? 115200 : 19200);
    if (!j.line) return failed("open");
    int rc = 2;
    if (strcmp(family, "classic") == 0) rc = classic(&j);
    else if (strcmp(family, "inquiry25") == 0) rc = inquiry(&j, 25);
    else if (strcmp(family, "inquiry20") == 0) rc = inquiry(&j, 20);
    else if (monitor_family) rc = monitor(&j);
    else fprintf(stderr, "ideal-host: unknown family %s\n", family);
    port_close(j.line);
    free(j.image);
    return rc;
}
