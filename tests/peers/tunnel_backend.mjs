// The backend's end of the tunnel on Node's `ws`, a WebSocket implementation independent of
// Qt's and of the app's own. One JSON line per event goes to stdout; one JSON command per line
// is read from stdin. Messages are reported parsed, with the base64 body or payload replaced
// by the length and SHA-256 of its decoded bytes, so large ones stay small on the pipe.
import { createHash } from 'node:crypto';
import readline from 'node:readline';
import { WebSocketServer } from 'ws';

const server = new WebSocketServer({ host: '127.0.0.1', port: 0, maxPayload: 512 * 1024 * 1024 });
let client = null;
const emit = (event) => process.stdout.write(JSON.stringify(event) + '\n');
const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');

server.on('listening', () => emit({ event: 'listening', port: server.address().port }));
server.on('connection', (socket, request) => {
  client = socket;
  emit({ event: 'connection', url: request.url, headers: request.headers });
  socket.on('message', (data, isBinary) => {
    let message;
    try {
      message = JSON.parse(data.toString('utf8'));
    } catch {
      emit({ event: 'message', binary: isBinary, invalid: true });
      return;
    }
    for (const key of ['body', 'payload']) {
      if (typeof message[key] === 'string') {
        const bytes = Buffer.from(message[key], 'base64');
        message[key] = { size: bytes.length, sha256: digest(bytes) };
      }
    }
    emit({ event: 'message', binary: isBinary, size: data.length, message });
  });
  socket.on('pong', (data) => emit({ event: 'pong', payload: data.toString('utf8') }));
  socket.on('close', (code, reason) => emit({ event: 'close', code, reason: reason.toString('utf8') }));
  socket.on('error', (error) => emit({ event: 'error', message: error.message }));
});

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (!line.trim()) return;
  const command = JSON.parse(line);
  if (command.send !== undefined) client.send(command.send);
  if (command.fragments !== undefined)
    command.fragments.forEach((part, i) => client.send(part, { fin: i === command.fragments.length - 1 }));
  if (command.ping !== undefined) client.ping(command.ping);
  if (command.close !== undefined) client.close(command.close[0], command.close[1]);
});
process.stdin.on('end', () => process.exit(0));
