# An SH7125-like chip: one list with two devices, a divisor ratio (the input
# clock divided), three clock types.
device 7125 R5F71253
device 7124 R5F71243
clock-modes counted 0
input 10 80
clock 2 1 in 10 50
clock -2 1 in 10 40
clock -2 -4 in 10 40
user-area 0x0 0x1FFFF
block 0x0 0xFFF
block 0x1000 0x1FFFF
unit 128
erase-ms 50
program-us 1000
