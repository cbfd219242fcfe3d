"""A labgrid driver that writes an S-record file into an H8/SH board's flash
with zantor-cli, through the serial port bound to it: a NetworkSerialPort
(RFC 2217, as labgrid's exporter serves it through ser2net) or a local
RawSerialPort.

Loaded by an environment file's `imports:`; see example-env.yaml.
"""
import logging
import shutil
import subprocess

import attr

from labgrid.driver.common import Driver
from labgrid.driver.exception import ExecutionError
from labgrid.factory import target_factory
from labgrid.resource import NetworkSerialPort, RawSerialPort
from labgrid.step import step
from labgrid.util.proxy import proxymanager

_optional_text = attr.validators.instance_of(str)


@target_factory.reg_driver
@attr.s(eq=False)
class ZantorDriver(Driver):
    """Each of device, before, after and verify is given to zantor-cli as
    its option of that name (verify as --verify=VALUE: sum or read); empty
    leaves it out. cli is the program, by default the zantor-cli on PATH;
    timeout bounds one write, in seconds."""

    bindings = {"port": {"NetworkSerialPort", "RawSerialPort"}}

    device = attr.ib(default="", validator=_optional_text)
    before = attr.ib(default="", validator=_optional_text)
    after = attr.ib(default="", validator=_optional_text)
    verify = attr.ib(default="", validator=_optional_text)
    cli = attr.ib(default="zantor-cli", validator=_optional_text)
    timeout = attr.ib(default=600.0, converter=float)

    def __attrs_post_init__(self):
        super().__attrs_post_init__()
        self.logger = logging.getLogger(f"{self}:{self.target}")

    def on_activate(self):
        pass

    def on_deactivate(self):
        pass

    def _port_name(self):
        if isinstance(self.port, RawSerialPort):
            return self.port.port
        if self.port.protocol != "rfc2217":
            # A raw TCP port cannot take the rate changes of the boot mode.
            raise ExecutionError(f"zantor-cli needs an RFC 2217 port, not protocol {self.port.protocol!r}")
        host, port = proxymanager.get_host_and_port(self.port)
        if ":" in host:
            host = f"[{host}]"
        return f"rfc2217://{host}:{port}"

    def command(self, path):
        """The zantor-cli command line that write(path) runs."""
        program = shutil.which(self.cli)
        if program is None:
            raise ExecutionError(f"{self.cli}: not found (is zantor installed, or cli set to its path?)")
        argv = [program, "-p", self._port_name()]
        for option in ("device", "before", "after"):
            value = getattr(self, option)
            if value:
                argv += [f"--{option}", value]
        if self.verify:
            argv.append(f"--verify={self.verify}")
        return argv + [str(path)]

    @Driver.check_active
    @step(args=["path"])
    def write(self, path):
        """Writes the S-record file at path; raises ExecutionError with
        zantor-cli's own status text and reason when the job fails."""
        argv = self.command(path)
        self.logger.debug("running %s", argv)
        try:
            done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=self.timeout, check=False)
        except subprocess.TimeoutExpired as expired:
            raise ExecutionError(f"zantor-cli did not end within {self.timeout:g} s") from expired
        stdout = done.stdout.splitlines()
        stderr = done.stderr.splitlines()
        if done.returncode != 0:
            status = stdout[-1] if stdout else f"zantor-cli ended with {done.returncode}"
            raise ExecutionError("\n".join([status] + stderr), stdout=stdout, stderr=stderr)
        return stdout[-1] if stdout else ""
