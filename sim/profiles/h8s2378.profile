# An H8S/2378-like chip: two clock types (system, peripheral), clock modes
# with a count byte, 512 KiB of user area, 128-byte unit.
device F237 HD64F2378
clock-modes counted 0
input 8 20
clock 4 2 1 in 8 35
clock 4 2 1 in 8 35
user-boot-area 0x0 0x3FFF
user-area 0x0 0x7FFFF
block 0x0 0xFFF
block 0x1000 0x1FFF
block 0x2000 0xFFFF
block 0x10000 0x7FFFF
unit 128
erase-ms 50
program-us 1000
