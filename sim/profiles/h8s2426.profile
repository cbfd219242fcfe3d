# An H8S/2426-like chip: clock modes listed without a count byte, a 256-byte
# unit, and user areas in two pieces that do not start at 0.
device 2426 HD64F2426
clock-modes plain 0 1
input 4 16
clock 4 2 in 16 33
clock 2 1 in 8 33
user-area 0x2000 0x3FFFF
user-area 0x40000 0x7FFFF
block 0x2000 0x3FFFF
block 0x40000 0x7FFFF
unit 256
erase-ms 50
program-us 2000
