"""Finds a Python that has the modules a tool needs (standard library only).

The network tools need numpy and PyTorch, nnue-plot matplotlib: Debian's
python3 has them once python3-numpy, python3-torch and python3-matplotlib are
installed (tools/build/bootstrap --test installs them). When the interpreter that
started a tool lacks one, as a pyenv or conda python3 first on the PATH
does, the tool runs itself again under the first of $PYTHON, python3 on the
PATH and /usr/bin/python3 that has them all; when none has, it stops with one
line saying which interpreter lacks what and how to run the tool (exit
status 2).
"""

import importlib.util
import os
import shutil
import subprocess
import sys

# Set in the environment of a tool run again, so that it is run again once.
_AGAIN = 'BRELMOR_PYTHON_AGAIN'
DEBIAN = {'numpy': 'python3-numpy', 'torch': 'python3-torch',
          'matplotlib': 'python3-matplotlib'}


def missing(modules):
    return [m for m in modules if importlib.util.find_spec(m) is None]


def _has(python, modules):
    try:
        return subprocess.run([python, '-c', 'import ' + ', '.join(modules)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=120).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


def candidates():
    # Not this interpreter's own path, but each is tried: a venv's python
    # resolves to the system's python3 yet lacks its modules.
    seen = {sys.executable}
    for c in (os.environ.get('PYTHON'), shutil.which('python3'), '/usr/bin/python3'):
        if not c or not os.access(c, os.X_OK):
            continue
        if c not in seen:
            seen.add(c)
            yield c


def require(tool, modules):
    """Returns when this interpreter has every module of modules; otherwise
    runs the tool again under one that has them, or exits with one line."""
    lacking = missing(modules)
    if not lacking:
        return
    script = os.path.abspath(sys.argv[0]) if sys.argv and sys.argv[0] else ''
    if not os.environ.get(_AGAIN) and os.path.isfile(script):
        for python in candidates():
            if _has(python, modules):
                env = dict(os.environ, **{_AGAIN: '1'})
                sys.stdout.flush()
                sys.stderr.flush()
                os.execve(python, [python, script] + sys.argv[1:], env)
    packages = ' '.join(DEBIAN.get(m, m) for m in lacking)
    # The tool as run from the top of the source tree: the tools live in
    # folders of tools/, not all beside this file.
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    shown = os.path.relpath(script, root) if script.startswith(root + os.sep) else tool
    print(f'{tool}: {sys.executable} has no {", ".join(lacking)}, nor has any of '
          f'$PYTHON, python3 or /usr/bin/python3: install {packages} '
          f'(tools/build/bootstrap --test does) and run /usr/bin/python3 '
          f'{shown} ..., or set PYTHON to a python3 that has them', file=sys.stderr)
    sys.exit(2)
