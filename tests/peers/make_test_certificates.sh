#!/bin/sh
# Makes throw-away certificates for the TLS tests in folder $1, valid for $2 days: a test CA,
# a server certificate from it for "localhost" and 127.0.0.1, one from it that names another
# host, and one for "localhost" from a second CA the client does not know. Needs the openssl
# command line; any failure ends the script with a non-zero status and the tool's message.
set -e
dir=$1
days=${2:-2}
mkdir -p "$dir"
cd "$dir"
ca() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days "$days" \
        -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
        -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>openssl.err
}
issue() {
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
        "$4" >"$1.ext"
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$3" \
        -keyout "$1.key" -out "$1.csr" >/dev/null 2>openssl.err
    openssl x509 -req -days "$days" -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" \
        -CAcreateserial -extfile "$1.ext" -out "$1.pem" >/dev/null 2>openssl.err
}
ca ca "lmv test CA"
ca rogue-ca "lmv unknown CA"
issue server ca localhost DNS:localhost,IP:127.0.0.1
issue otherhost ca mail.example.invalid DNS:mail.example.invalid
issue rogue rogue-ca localhost DNS:localhost,IP:127.0.0.1
# A client certificate from the test CA with an RSA key (the key type every system imports
# from PKCS#12), as a PKCS#12 file with the password "pfx secret", for the client-certificate
# settings.
printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=clientAuth\n' \
    >client.ext
openssl req -newkey rsa:2048 -nodes -subj "/CN=lmv test client" -keyout client.key \
    -out client.csr >/dev/null 2>openssl.err
openssl x509 -req -days "$days" -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -extfile client.ext -out client.pem >/dev/null 2>openssl.err
openssl pkcs12 -export -in client.pem -inkey client.key -passout "pass:pfx secret" \
    -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx 2>openssl.err
