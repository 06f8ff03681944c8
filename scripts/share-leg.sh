#!/usr/bin/env bash
# The share leg: the download history kept into one folder by several
# workstations at once, over real network file systems on this machine.
#
#   - Samba (smbd) serves a folder on 127.0.0.1, mounted twice through
#     smbnetfs (a FUSE client whose exclusive create is a create-or-truncate);
#   - sshd serves another on 127.0.0.1, mounted twice through sshfs, once
#     with its hard links and once without (disable_hardlink);
#   - each mount stands for a workstation: eight keepers on each keep at
#     once, in one frozen second (libfaketime), some of them the same
#     archive (tests/share); afterwards every archive is in exactly one whole
#     entry, listed "ok" from every mount.
#
# Servers and mounts live in a scratch folder and go away at the end,
# whatever happens. The build is the share preset's (build-share/), and ctest
# runs its tests (ctest --preset share) once for each share.
# A machine without FUSE (no /dev/fuse, or one that cannot be opened), or a
# user who cannot run the servers (not root), skips the leg: status 3 with
# the reason in $ORVIK_LEG_NOTE, as scripts/test.sh reads it.
#
# Environment: ORVIK_SHARE_ROUNDS (rounds of keepers per share, default 4);
# CMAKE_BUILD_PARALLEL_LEVEL, CMake's own, for the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

skip() {
  echo "share leg skipped: $1"
  [[ -n ${ORVIK_LEG_NOTE:-} ]] && echo "$1" >"$ORVIK_LEG_NOTE"
  exit 3
}

[[ -e /dev/fuse ]] || skip "no FUSE here (/dev/fuse is missing)"
[[ $(id -u) -eq 0 ]] || skip "the Samba and SSH servers of the share leg need root"
{ exec 9<>/dev/fuse; } 2>/dev/null || skip "no FUSE here (/dev/fuse cannot be opened)"
exec 9>&-

"$root/scripts/setup.sh" share

echo "== build in build-share (the share preset)"
cd "$root"
cmake --preset share >/dev/null
cmake --build --preset share

scratch=$(mktemp -d /tmp/orvik-share.XXXXXX)
# Samba serves the share as its guest account, which must reach the folder.
chmod 0755 "$scratch"
pids=()
mounts=()
cleanup() {
  set +e
  for m in "${mounts[@]}"; do fusermount3 -u "$m" 2>/dev/null || fusermount -u "$m" 2>/dev/null || umount -l "$m"; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  if [[ ${ORVIK_SHARE_KEEP:-} == 1 ]]; then echo "kept $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Waits until a mount answers: its folder can be listed.
wait_for() {
  local folder=$1 tries=0
  until ls "$folder" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [[ $tries -lt 300 ]] || { echo "no answer from $folder" >&2; return 1; }
    sleep 0.1
  done
}

echo "== Samba on 127.0.0.1, mounted twice through smbnetfs"
smb=$scratch/samba
mkdir -p "$smb"/{private,lock,state,cache,pid,log} "$smb/shared"
chmod 0777 "$smb/shared"
smb_port=$(free_port)
cat >"$smb/smb.conf" <<EOF
[global]
  server role = standalone server
  disable netbios = yes
  smb ports = $smb_port
  interfaces = 127.0.0.1
  bind interfaces only = yes
  private dir = $smb/private
  lock directory = $smb/lock
  state directory = $smb/state
  cache directory = $smb/cache
  pid directory = $smb/pid
  ncalrpc dir = $smb/pid/ncalrpc
  log file = $smb/log/%m.log
  map to guest = Bad User
  guest account = nobody
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[history]
  path = $smb/shared
  read only = no
  guest ok = yes
  guest only = yes
  create mask = 0666
  directory mask = 0777
EOF
# In a session of its own: when it ends, smbd sends its process group a
# SIGTERM, which must not reach this script and the test command.
setsid /usr/sbin/smbd --foreground --no-process-group -s "$smb/smb.conf" >"$smb/log/smbd.out" 2>&1 &
pids+=($!)
for tries in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $smb_port), 1)" 2>/dev/null && break
  sleep 0.1
done
# A client that asks before the server takes sessions remembers the failure
# for a while: the server gets a moment more.
sleep 1
smb_mounts=()
for n in 1 2; do
  home=$scratch/smb-home$n
  mkdir -p "$home/.smb" "$scratch/smb$n"
  printf 'smb_query_browsers "false"\nauth "guest" ""\n' >"$home/.smb/smbnetfs.conf"
  chmod 600 "$home/.smb/smbnetfs.conf"
  HOME=$home smbnetfs "$scratch/smb$n" -o "log_file=$scratch/smbnetfs$n.log"
  mounts+=("$scratch/smb$n")
  smb_mounts+=("$scratch/smb$n/127.0.0.1:$smb_port/history")
  wait_for "$scratch/smb$n/127.0.0.1:$smb_port/history"
done

echo "== sshd on 127.0.0.1, mounted twice through sshfs (with and without hard links)"
ssh=$scratch/ssh
mkdir -p "$ssh/shared"
ssh-keygen -q -t ed25519 -N '' -f "$ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh/client_key"
cp "$ssh/client_key.pub" "$ssh/authorized_keys"
chmod 600 "$ssh/authorized_keys"
ssh_port=$(free_port)
cat >"$ssh/sshd_config" <<EOF
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $ssh/host_key
PidFile $ssh/sshd.pid
AuthorizedKeysFile $ssh/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
EOF
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$ssh/sshd_config" >"$ssh/sshd.log" 2>&1 &
pids+=($!)
for tries in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $ssh_port), 1)" 2>/dev/null && break
  sleep 0.1
done
ssh_mounts=()
for n in 1 2; do
  mkdir -p "$scratch/ssh$n"
  # Its directory cache keeps what it saw for 20 s by default; a workstation
  # lists what another wrote only after that. Two seconds here, so that the
  # listing after the keepers (ORVIK_SHARE_SETTLE seconds later) sees the
  # share as it is.
  options=IdentityFile=$ssh/client_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes
  options+=,dcache_timeout=2
  [[ $n -eq 2 ]] && options+=,disable_hardlink
  sshfs -p "$ssh_port" -o "$options" "root@127.0.0.1:$ssh/shared" "$scratch/ssh$n"
  mounts+=("$scratch/ssh$n")
  ssh_mounts+=("$scratch/ssh$n")
  wait_for "$scratch/ssh$n"
done

join() { local IFS='|'; echo "$*"; }
export ORVIK_SHARE_SETTLE=${ORVIK_SHARE_SETTLE:-4}
failed=0
echo "== keepers on Samba through smbnetfs"
ORVIK_SHARE_NAME=samba ORVIK_SHARE_MOUNTS=$(join "${smb_mounts[@]}") ORVIK_SHARE_ROUNDS=${ORVIK_SHARE_ROUNDS:-4} \
  ctest --preset share || failed=1
echo "== keepers on sshd through sshfs"
ORVIK_SHARE_NAME=sshfs ORVIK_SHARE_MOUNTS=$(join "${ssh_mounts[@]}") ORVIK_SHARE_ROUNDS=${ORVIK_SHARE_ROUNDS:-4} \
  ctest --preset share || failed=1
exit $failed
