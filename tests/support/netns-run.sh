#!/bin/sh
# Runs a command in a network namespace of its own, with only loopback up and a private
# /dev/shm: fixed ports and shared-memory names cannot collide between tests running in
# parallel, and no datagram leaves the machine. Needs root (or user namespaces).
if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net --mount sh -c 'ip link set lo up && mount -t tmpfs none /dev/shm && exec "$@"' netns-run "$@"
fi
exec unshare --user --map-root-user --net --mount sh -c 'ip link set lo up && mount -t tmpfs none /dev/shm && exec "$@"' netns-run "$@"
