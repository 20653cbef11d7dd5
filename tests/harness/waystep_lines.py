"""waystep's lines after its banner, each time group checked and then shown as "(T ms)".

Round-trip times inside one machine are a few microseconds, but a probe may straddle a PC
timer tick: each time group must be a whole number of ticks."""
import re

TICK_MS = {round(k * 1000 / 18.2) for k in range(0, 20)}
TIME_GROUP = re.compile(r"\((\d+) ms\)")


def normalised(line):
    for ms in TIME_GROUP.findall(line):
        if int(ms) not in TICK_MS:
            raise AssertionError(f"not a whole number of ticks: {line!r}")
    return TIME_GROUP.sub("(T ms)", line)


def lines_after_banner(output):
    """The lines after the banner, the last ended by a line end, normalised."""
    lines = output.split("\n")
    if lines[-1] != "":
        raise AssertionError(f"the last row ends with no line end: {output!r}")
    if not lines[0].startswith("waystep"):
        raise AssertionError(f"no banner: {lines[0]!r}")
    return [normalised(line) for line in lines[1:-1]]
