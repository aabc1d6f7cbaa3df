// The Node.js reverse proxy the proxy benchmark compares against: http-proxy with kept-alive
// upstream connections, on 127.0.0.1 and a port the system picks, forwarding every request to
// the upstream given as the first argument ("127.0.0.1:PORT"). Prints its port on the first line
// of standard output and ends when standard input closes, so it never outlives the benchmark.
'use strict';
const http = require('http');
const httpProxy = require('http-proxy');

const target = 'http://' + process.argv[2];
const agent = new http.Agent({ keepAlive: true, maxSockets: 256 });
const proxy = httpProxy.createProxyServer({ target, agent });
proxy.on('error', (error, req, res) => {
  if (!res.headersSent) res.writeHead(502, { 'content-type': 'text/plain' });
  res.end('upstream failed: ' + error.message);
});
const server = http.createServer((req, res) => proxy.web(req, res));
server.keepAliveTimeout = 60000;
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(server.address().port + '\n');
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('close', () => process.exit(0));
process.stdin.resume();
