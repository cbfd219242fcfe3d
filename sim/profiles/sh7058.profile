# An SH7058-like chip: 1 MB of user area, above the 512 KiB of the fixed
# devices; a system and a peripheral clock, 128-byte unit.
device 7058 HD64F7058
clock-modes counted 0
input 5 10
clock 8 4 in 20 80
clock 4 2 in 10 40
user-area 0x0 0xFFFFF
block 0x0 0x7FFF
block 0x8000 0xFFFF
block 0x10000 0x7FFFF
block 0x80000 0xFFFFF
unit 128
erase-ms 50
program-us 1000
