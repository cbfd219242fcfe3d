"""ZantorDriver as a labgrid test uses it: one call writes a board, and a
failed job raises with zantor-cli's own words. Run by run-labgrid-test."""
import os
import time

import pytest
from labgrid.driver.exception import ExecutionError

WORK = os.environ["ZANTOR_TEST_WORK"]
WRITTEN = bytes(range(16))


def flash_of(name):
    # The simulator saves its flash when the host has closed the line.
    path = os.path.join(WORK, name + ".bin")
    for _ in range(100):
        if os.path.exists(path) and os.path.getsize(path) == 512 * 1024:
            with open(path, "rb") as image:
                return image.read()
        time.sleep(0.1)
    pytest.fail(f"{path}: no flash image within 10 s")


@pytest.mark.parametrize("name", ["board", "local"])
def test_write_is_byte_exact(env, name):
    driver = env.get_target(name).get_driver("ZantorDriver")
    assert driver.write(os.path.join(WORK, "data.mot")) == "Write data successed."
    flash = flash_of(name)
    assert flash[:16] == WRITTEN
    assert flash[16:] == b"\xff" * (len(flash) - 16)


def test_a_refused_job_raises_with_the_programs_reason(env):
    driver = env.get_target("nolines").get_driver("ZantorDriver")
    with pytest.raises(ExecutionError) as refused:
        driver.write(os.path.join(WORK, "data.mot"))
    lines = refused.value.msg.splitlines()
    assert lines[0] == "Serial port error!"
    assert any("this port has no DTR/RTS lines" in line for line in lines[1:]), lines
    assert "--before" in driver.command("x.mot")
