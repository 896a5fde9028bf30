#!/usr/bin/env bash
# A loopback nginx run as the calling user, every path (configuration, pid,
# logs, temp dirs, certificates, documents under www/) inside one directory.
# Shared by the test fixture (tests/support/NginxServer) and the demo.
#
#   nginx-serve.sh certs DIR             a CA made now (certs/ca.pem), a second, unrelated
#                                        CA (certs/foreign-ca.pem) and a leaf for 127.0.0.1
#                                        and localhost signed by the first (certs/leaf.pem)
#   nginx-serve.sh config DIR HTTP TLS [held]
#                                        DIR/nginx.conf: plain HTTP/1.1 on 127.0.0.1:HTTP,
#                                        TLS with HTTP/2 by ALPN on 127.0.0.1:TLS; checked.
#                                        With "held" (the test fixture's only), a request for
#                                        "/held/<port>/..." is passed on to the test's own
#                                        peer on 127.0.0.1:<port>
#   nginx-serve.sh run DIR               nginx in the foreground; this shell becomes nginx,
#                                        so the caller's pid is nginx's
#   nginx-serve.sh start DIR             certs, config on free ports and nginx in the
#                                        background; prints HTTP_PORT=, TLS_PORT= and PID=
#   nginx-serve.sh stop DIR              ends the nginx of DIR/nginx.pid and waits for it
#
# Documents: gzip on for text (gzip_min_length 0); "/cached/" adds
# Cache-Control "public, max-age=600"; "/stale/" adds "max-age=0" (stale in
# a disk cache at once); "/moved" answers 301; "/slow/" sends
# bodies at 1 KB/s; ".gz" files go out as application/octet-stream without
# Content-Encoding. The access log records "$connection $connection_requests
# $server_protocol $status $request_uri $bytes_sent $gzip_ratio $server_port".
set -euo pipefail

die() {
  echo "nginx-serve.sh: $*" >&2
  exit 1
}

find_nginx() {
  # nginx lives in sbin, which a non-root PATH often lacks.
  PATH="$PATH:/usr/sbin:/sbin:/usr/local/sbin" command -v nginx || die "nginx is not installed"
}

need_dir() {
  [[ -n "${1:-}" ]] || die "no directory given"
  mkdir -p "$1"
  (cd "$1" && pwd)
}

make_certs() {
  local dir certs
  dir=$(need_dir "${1:-}")
  certs="$dir/certs"
  command -v openssl >/dev/null || die "openssl is not installed"
  mkdir -p "$certs"
  cat >"$certs/leaf.ext" <<'EOF'
subjectAltName=IP:127.0.0.1,DNS:localhost
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
EOF
  local name pem
  for name in "varmo test CA:ca.pem" "varmo foreign CA:foreign-ca.pem"; do
    pem="$certs/${name#*:}"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj "/CN=${name%%:*}" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$pem.key" -out "$pem" 2>"$certs/openssl.err" ||
      die "openssl req failed: $(cat "$certs/openssl.err")"
  done
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
    -keyout "$certs/leaf.key" -out "$certs/leaf.csr" 2>"$certs/openssl.err" ||
    die "openssl req failed: $(cat "$certs/openssl.err")"
  openssl x509 -req -in "$certs/leaf.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.pem.key" -CAcreateserial \
    -days 2 -extfile "$certs/leaf.ext" -out "$certs/leaf.pem" 2>"$certs/openssl.err" ||
    die "openssl x509 failed: $(cat "$certs/openssl.err")"
}

check_port() {
  [[ "$1" =~ ^[0-9]+$ ]] && (($1 > 0 && $1 < 65536)) || die "not a port: $1"
}

write_config() {
  local dir http=${2:-} tls=${3:-} nginx
  dir=$(need_dir "${1:-}")
  check_port "$http"
  check_port "$tls"
  [[ "$http" != "$tls" ]] || die "the two ports must differ"
  nginx=$(find_nginx)
  mkdir -p "$dir/www" "$dir/logs" "$dir/tmp"
  local locations='    location /cached/ { add_header Cache-Control "public, max-age=600"; }
    location = /moved { return 301 /moved-here; }
    location /slow/ { limit_rate 1k; limit_rate_after 0; gzip off; }
    location /stale/ { add_header Cache-Control "max-age=0"; }
    location ~ /wayscope/search$ { try_files ${uri}_$arg_RAD $uri =404; }
    location ~ /wayscope/info/server-error$ { return 500; }
    location = /log-barrier { access_log off; return 204; }'
  if [[ "${4:-}" == held ]]; then
    locations+=$'\n    location ~ ^/held/([0-9]+)/ { proxy_pass http://127.0.0.1:$1; }'
  fi
  {
    # Started as root, the workers would otherwise become "nobody" and could
    # not read the directory.
    if [[ $(id -u) -eq 0 ]]; then echo "user root;"; fi
    cat <<EOF
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/logs/error.log warn;
events { worker_connections 1024; }
http {
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  log_format probe '\$connection \$connection_requests \$server_protocol \$status \$request_uri \$bytes_sent \$gzip_ratio \$server_port';
  access_log $dir/logs/access.log probe;
  types { text/plain txt; application/json json; application/octet-stream bin gz; }
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  gzip on;
  gzip_min_length 0;
  gzip_types text/plain application/json;
  root $dir/www;
  ssl_certificate $dir/certs/leaf.pem;
  ssl_certificate_key $dir/certs/leaf.key;
  server {
    listen 127.0.0.1:$http;
$locations
  }
  server {
    listen 127.0.0.1:$tls ssl http2;
$locations
  }
}
EOF
  } >"$dir/nginx.conf"
  "$nginx" -t -q -p "$dir" -c "$dir/nginx.conf"
}

run_nginx() {
  local dir nginx
  dir=$(need_dir "${1:-}")
  nginx=$(find_nginx)
  exec "$nginx" -p "$dir" -c "$dir/nginx.conf" -g 'daemon off; master_process off;'
}

# nginx binds and listens before it writes its pid file, so the pid file
# means the ports accept connections.
wait_for_pid_file() {
  local dir=$1 pid=$2 i
  for ((i = 0; i < 150; i++)); do
    if [[ -s "$dir/nginx.pid" ]]; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_nginx() {
  local dir attempt http tls pid
  dir=$(need_dir "${1:-}")
  make_certs "$dir"
  # A port found free can be taken before nginx binds it: a start that loses
  # the race tries again with other ports.
  for ((attempt = 0; attempt < 8; attempt++)); do
    http=$((20000 + RANDOM % 40000))
    tls=$((20000 + RANDOM % 40000))
    [[ "$http" != "$tls" ]] || continue
    write_config "$dir" "$http" "$tls"
    rm -f "$dir/nginx.pid"
    bash "${BASH_SOURCE[0]}" run "$dir" </dev/null >>"$dir/logs/nginx.out" 2>&1 &
    pid=$!
    if wait_for_pid_file "$dir" "$pid"; then
      echo "HTTP_PORT=$http"
      echo "TLS_PORT=$tls"
      echo "PID=$pid"
      return 0
    fi
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  die "nginx did not come up: $(cat "$dir/logs/nginx.out" "$dir/logs/error.log" 2>/dev/null)"
}

stop_nginx() {
  local dir pid i
  dir=$(need_dir "${1:-}")
  [[ -s "$dir/nginx.pid" ]] || return 0
  pid=$(<"$dir/nginx.pid")
  [[ "$pid" =~ ^[0-9]+$ ]] || die "no pid in $dir/nginx.pid"
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

case "${1:-}" in
  certs) make_certs "${2:-}" ;;
  config) write_config "${2:-}" "${3:-}" "${4:-}" "${5:-}" ;;
  run) run_nginx "${2:-}" ;;
  start) start_nginx "${2:-}" ;;
  stop) stop_nginx "${2:-}" ;;
  *) die "usage: nginx-serve.sh certs|config|run|start|stop DIR [HTTP_PORT TLS_PORT [held]]" ;;
esac
