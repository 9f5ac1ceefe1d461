# Sourced by the scripts that start Qt programs. Qt wants a private runtime
# folder (XDG_RUNTIME_DIR: a directory of the user's, mode 0700) and warns
# when there is none, as after a console login, in a container or after su.
# Where the one set is missing or unusable, make one for this run (mktemp -d
# makes it 0700) and remove it when the script exits.
use_private_runtime_dir() {
    local current=${XDG_RUNTIME_DIR:-}
    if [[ -d "$current" && -O "$current" && $(stat -c %a "$current") == 700 ]]; then
        return 0
    fi
    XDG_RUNTIME_DIR=$(mktemp -d -t kalvex-runtime.XXXXXX)
    export XDG_RUNTIME_DIR
    trap 'rm -rf -- "$XDG_RUNTIME_DIR"' EXIT
}
