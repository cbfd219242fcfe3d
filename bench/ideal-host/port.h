/* The serial port as the ideal host needs it: raw 8N1, every read waiting in
 * the system for the next byte, every wait bounded. One implementation per
 * system (port-posix.c, port-win32.c). */
#ifndef IDEAL_HOST_PORT_H
#define IDEAL_HOST_PORT_H

#include <stddef.h>
#include <stdint.h>

typedef struct port port;

/* NULL on failure, with the reason in port_error(). */
port* port_open(const char* name, int rate);
void port_close(port* p);
int port_set_rate(port* p, int rate);
/* 0 on success. */
int port_write(port* p, const uint8_t* bytes, size_t count);
/* Reads exactly `count` bytes, taking each as soon as it lands; returns how
 * many came before `timeout_ms` ran out (the whole read's bound). */
size_t port_read(port* p, uint8_t* into, size_t count, int timeout_ms);
const char* port_error(void);

#endif
