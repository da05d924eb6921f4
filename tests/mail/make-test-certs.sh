#!/bin/sh
# Makes the certificates the mail tests use: a test CA, a server certificate for "localhost"
# signed by it, and a self-signed "localhost" certificate that no one trusts.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Kelmora Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
openssl req $ec -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
    -days 3650 -extfile server.ext 2>/dev/null
openssl req -x509 $ec -keyout rogue.key -out rogue.pem -days 3650 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost" 2>/dev/null
rm -f server.csr server.ext ca.srl
