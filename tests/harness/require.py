"""Where a test would be skipped: when something it needs is missing, it fails and names
what is missing, so that a suite never reports "passed" with its tests unrun.

    @require(ftp_server.unavailable_reason())      # None: nothing missing
    class FerrixAgainstVsftpd(unittest.TestCase): ...
"""
import functools


def require(missing):
    """A class or test decorator; `missing` names what is missing, or is None/empty."""
    def decorate(target):
        if not missing:
            return target
        message = f"cannot run: {missing}"
        if isinstance(target, type):
            def set_up_class(cls):
                raise AssertionError(message)
            target.setUpClass = classmethod(set_up_class)
            return target

        @functools.wraps(target)
        def failing(self, *args, **kwargs):
            self.fail(message)
        return failing
    return decorate
