# Sourced by the benches (from the top of the tree, after a build into build/):
# the device names as zantor-cli lists them, and the boot program file a
# classic device wants beside the executable.

list_devices() { build/zantor-cli --list-devices 2>/dev/null; }

# The boot file of the writer's table row for device $1; nothing for a device
# without one.
boot_file_of() {
  awk -F'"' -v name="$1" '$1 ~ /^[ \t]*\{[ \t]*$/ && $2 == name && NF >= 5 { print $4; exit }' writer/DeviceTable.cpp
}
