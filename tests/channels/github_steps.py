"""Runs a list of GitHub Actions steps as a runner runs them, for the kinds of step the
documents' examples use: actions/checkout (a clone of PROJECT into the workspace), this project's
action (each step of SOURCE/action.yml, its inputs as the step's `with:` and the defaults give
them, by bash) and `run:` (by bash, in the workspace, with the step's `env:`, where
`${{ secrets.NAME }}` is a SECRET given). Between steps the runner's files are read back as a
runner does: GITHUB_PATH's folders go before the PATH, GITHUB_ENV's variables into the
environment. Any other kind of step, or another expression, stops it.

    github_steps.py STEPS SOURCE PROJECT RUNNER VERSION [NAME=SECRET...]

It ends with the status of the first step that fails, and says which on standard error.
"""

import os
import re
import subprocess
import sys

import yaml

steps_file, source, project, runner, version = sys.argv[1:6]
secrets = dict(pair.split("=", 1) for pair in sys.argv[6:])
action = yaml.safe_load(open(os.path.join(source, "action.yml")))

workspace = os.path.join(runner, "workspace")
temp = os.path.join(runner, "temp")
files = {name: os.path.join(runner, name.lower()) for name in ("GITHUB_PATH", "GITHUB_ENV", "GITHUB_OUTPUT")}
os.makedirs(workspace)
os.makedirs(temp)
for path in files.values():
    open(path, "w").close()


def stop(message, status=1):
    print(f"github_steps: {message}", file=sys.stderr)
    sys.exit(status)


def expand(value, names):
    """VALUE with each ${{ KIND.NAME }} of NAMES (KIND -> {NAME: VALUE}) put in."""

    def one(match):
        kind, name = match.group(1), match.group(2)
        if kind not in names or name not in names[kind]:
            stop(f"no {kind}.{name} to put in {value!r}")
        return names[kind][name]

    return re.sub(r"\$\{\{\s*([a-z]+)\.([A-Za-z0-9_-]+)\s*\}\}", one, str(value))


def environment(extra):
    env = {"PATH": "/usr/bin:/bin", "HOME": runner, "RUNNER_TEMP": temp, "GITHUB_WORKSPACE": workspace}
    env.update(files)
    with open(files["GITHUB_ENV"]) as lines:
        for line in lines:
            name, _, value = line.rstrip("\n").partition("=")
            env[name] = value
    with open(files["GITHUB_PATH"]) as lines:
        added = [line.rstrip("\n") for line in lines if line.strip()]
    # Each later line goes before the earlier ones.
    env["PATH"] = ":".join(list(reversed(added)) + [env["PATH"]])
    env.update(extra)
    return env


def bash(script, env, cwd, what):
    try:
        ended = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail", "-c", script],
                               env=env, cwd=cwd, timeout=60)
    except subprocess.TimeoutExpired:
        stop(f"{what}: still running after 60 s")
    if ended.returncode:
        stop(f"{what} failed with status {ended.returncode}", ended.returncode)


for number, step in enumerate(yaml.safe_load(open(steps_file)), 1):
    what = f"step {number} ({step.get('name') or step.get('uses') or 'run'})"
    env = {k: expand(v, {"secrets": secrets}) for k, v in step.get("env", {}).items()}
    if "uses" in step:
        name, _, ref = step["uses"].partition("@")
        if name == "actions/checkout":
            if subprocess.run(["git", "clone", "--quiet", project, workspace]).returncode:
                stop(f"{what}: the clone failed")
        elif name == "OWNER/tokenstamp":
            if ref != version:
                stop(f"{what}: takes the action at {ref!r}, not at the release's tag {version!r}")
            inputs = {k: str(v.get("default", "")) for k, v in action["inputs"].items()}
            for key, value in step.get("with", {}).items():
                if key not in inputs:
                    stop(f"{what}: the action has no input {key!r}")
                inputs[key] = str(value)
            for inner in action["runs"]["steps"]:
                inner_env = {k: expand(v, {"inputs": inputs}) for k, v in inner.get("env", {}).items()}
                inner_env["GITHUB_ACTION_PATH"] = source
                bash(inner["run"], environment(inner_env), workspace, what)
        else:
            stop(f"{what}: no way to run the action {name!r}")
    elif "run" in step:
        bash(step["run"], environment(env), workspace, what)
    else:
        stop(f"{what}: neither uses: nor run:")
