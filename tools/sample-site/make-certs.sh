#!/usr/bin/env bash
# Makes the sample site's certificates: a private CA, a server certificate for
# 127.0.0.1/localhost, and three deliberately bad ones for the fault tests
# (foreign CA, wrong host name, expired). Idempotent: an existing set is kept.
set -euo pipefail
out=${1:?usage: make-certs.sh OUTDIR}
mkdir -p "$out"
cd "$out"
[ -s ca.pem ] && [ -s server.pem ] && [ -s expired.pem ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
days=3650

newca() { # name cn
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" \
    -keyout "$1.key" -out "$1.pem" -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

leaf() { # name ca san
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' "$3" > "$work/$1.ext"
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$work/$1.csr" -subj "/CN=$1" 2>/dev/null
  openssl x509 -req -in "$work/$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
    -CAserial "$work/$2.srl" -days "$days" -sha256 -extfile "$work/$1.ext" -out "$1.pem" 2>/dev/null
}

newca ca "Sample Site Test CA"
newca otherca "Unrelated Test CA"
leaf server ca "IP:127.0.0.1,DNS:localhost"
leaf otherca-server otherca "IP:127.0.0.1,DNS:localhost"
leaf wronghost ca "DNS:wrong-host.invalid"

# openssl x509 cannot back-date, so the expired certificate goes through "openssl ca".
mkdir -p "$work/ca"
: > "$work/ca/index.txt"
echo 1000 > "$work/ca/serial"
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = d
[d]
dir = $work/ca
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
default_md = sha256
policy = p
copy_extensions = none
[p]
commonName = supplied
[ext]
subjectAltName = IP:127.0.0.1,DNS:localhost
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
CNF
openssl req -newkey rsa:2048 -nodes -sha256 -keyout expired.key -out "$work/expired.csr" -subj "/CN=expired" 2>/dev/null
openssl ca -batch -config "$work/ca.cnf" -cert ca.pem -keyfile ca.key -in "$work/expired.csr" \
  -startdate 20200101000000Z -enddate 20200201000000Z -extensions ext -out expired.pem -notext 2>/dev/null
rm -f ca.srl otherca.srl
