// A real OpenID Connect provider on loopback for the sign-in tests.
// Usage: node oidc_provider.mjs [--id-token-ttl SECONDS]
// Prints "LISTENING <port>" once it accepts connections; stops when stdin closes.
import http from 'node:http';
import Provider from 'oidc-provider';

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const idTokenTtl = Number(option('--id-token-ttl', '3600'));
const clientId = option('--client-id', 'corvane-app');

const server = http.createServer();
server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  const issuer = `http://127.0.0.1:${port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      // Native clients may use any port on the loopback address.
      redirect_uris: ['http://127.0.0.1/auth/callback'],
      post_logout_redirect_uris: ['http://127.0.0.1/signed-out'],
    }],
    // Public clients must prove possession with S256; "plain" is not offered.
    pkce: { required: () => true },
    // The app never asks for prompt=consent, so offline_access would be dropped; still hand out
    // refresh tokens so the refresh path can be exercised against a real provider.
    issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed('refresh_token'),
    ttl: { IdToken: idTokenTtl, AccessToken: idTokenTtl },
    claims: { openid: ['sub'], email: ['email', 'email_verified'], profile: ['name'] },
    findAccount: async (_ctx, sub) => ({
      accountId: sub,
      claims: async () => ({ sub, email: `${sub}@example.test`, email_verified: true, name: sub }),
    }),
    cookies: { keys: ['corvane-test-peer-cookie-key'] },
    features: { devInteractions: { enabled: true } },
  });
  provider.on('server_error', (_ctx, err) => process.stderr.write(`server_error ${err}\n`));
  server.on('request', provider.callback());
  process.stdout.write(`LISTENING ${port}\n`);
});

process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
