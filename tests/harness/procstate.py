"""What a running process is doing, from /proc: whether it sleeps in its wait for events.

Judged from what every kernel reports alike, the process state, its CPU time and the number
of the system call it sleeps in, never from the names of kernel functions (those change
between kernel versions: a select shows as do_select on one kernel, as poll_schedule_timeout
on another)."""
import os
import platform

# The system calls a program waits for events in, by their numbers on each architecture.
_WAIT_CALLS = {
    # poll, select, epoll_wait, pselect6, ppoll, epoll_pwait, epoll_pwait2
    "x86_64": {7, 23, 232, 270, 271, 281, 441},
    # pselect6, ppoll, epoll_pwait, epoll_pwait2 (the generic table has no poll or select)
    "aarch64": {72, 73, 22, 441},
    "riscv64": {72, 73, 22, 441},
}


def _stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        # The name in parentheses may hold spaces and parentheses of its own.
        return f.read().rsplit(")", 1)[1].split()


def state(pid):
    """The one-letter process state: R running, S sleeping, D disk wait, T stopped, Z ..."""
    return _stat_fields(pid)[0]


def cpu_seconds(pid):
    """User + system time of a process so far."""
    fields = _stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def syscall(pid):
    """What /proc/PID/syscall says: the number of the system call the process sleeps in,
    -1 when it sleeps outside one, "running", or None when this kernel does not say (no
    such file, or no right to read it)."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            first = f.read().split(maxsplit=1)
    except OSError:
        return None
    if not first:
        return None
    return "running" if first[0] == "running" else int(first[0])


def in_wait(pid, machine=None):
    """Whether the process sleeps in a wait for events (poll, select, epoll and kin).

    Where the kernel does not report the system call, or the architecture is not in the
    table, a sleeping process counts as waiting: its CPU time then has to show it idle."""
    if state(pid) != "S":
        return False
    calls = _WAIT_CALLS.get(machine or platform.machine())
    number = syscall(pid)
    if calls is None or number is None:
        return True
    return number in calls
