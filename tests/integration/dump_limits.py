"""Running ostrel-dump on one file and judging the outcome: the exit status, a sanitizer
report on stderr, the wall and CPU time and the peak memory of the process."""
import os
import subprocess
import tempfile
import time

# Set by tests/CMakeLists.txt when the build uses AddressSanitizer/UndefinedBehaviorSanitizer.
SANITIZED = os.environ.get("OSTREL_SANITIZED") == "1"

SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


class Outcome:
    def __init__(self, status, stdout, stderr, seconds, cpu_seconds, max_rss_kb, timed_out):
        self.status = status  # exit code, or -signal
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds  # wall time
        self.cpu_seconds = cpu_seconds  # user + system
        self.max_rss_kb = max_rss_kb
        self.timed_out = timed_out

    def problem(self):
        """What went wrong in a way no input may cause, or None."""
        if self.timed_out:
            return f"no result after {self.seconds:.1f} s (hang)"
        for marker in SANITIZER_MARKERS:
            if marker in self.stderr:
                line = next(l for l in self.stderr.splitlines() if marker in l)
                return f"sanitizer report: {line.strip()[:200]}"
        if self.status < 0:
            return f"killed by signal {-self.status}"
        if self.status not in (0, 1):
            return f"exit status {self.status}: {self.stderr.strip()[:200]}"
        return None


def run_dump(dump, args, timeout, keep_stdout=True, env=None):
    """Runs the dump and reaps it with wait4 so the child's own peak memory is known.
    `env`: variables set for the child beside the inherited ones."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen([dump, *args], stdin=subprocess.DEVNULL,
                                stdout=out if keep_stdout else subprocess.DEVNULL, stderr=err,
                                env={**os.environ, **(env or {})})
        timed_out = False
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > timeout:
                proc.kill()
                pid, status, usage = os.wait4(proc.pid, 0)
                timed_out = True
                break
            time.sleep(0.002)
        seconds = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        out.seek(0)
        err.seek(0)
        return Outcome(proc.returncode, out.read(), err.read().decode(errors="replace"), seconds,
                       usage.ru_utime + usage.ru_stime, usage.ru_maxrss, timed_out)
