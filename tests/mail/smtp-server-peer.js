// An SMTP server from the npm registry for the mail client's test: implicit TLS, AUTH LOGIN
// with one account. Prints "PORT n" once listening and one JSON line per mail received.
// Arguments: the smtp-server module folder, key file, certificate file, user, password.
'use strict';
const fs = require('fs');
const [, , modulePath, keyFile, certFile, user, password] = process.argv;
const { SMTPServer } = require(modulePath);

const server = new SMTPServer({
    secure: true,
    key: fs.readFileSync(keyFile),
    cert: fs.readFileSync(certFile),
    authMethods: ['LOGIN'],
    disabledCommands: ['STARTTLS'],
    logger: false,
    onAuth(auth, session, callback) {
        if (auth.method === 'LOGIN' && auth.username === user && auth.password === password)
            return callback(null, { user: auth.username });
        return callback(new Error('Invalid username or password'));
    },
    onData(stream, session, callback) {
        const chunks = [];
        stream.on('data', (chunk) => chunks.push(chunk));
        stream.on('end', () => {
            console.log(JSON.stringify({
                user: session.user,
                from: session.envelope.mailFrom.address,
                to: session.envelope.rcptTo.map((r) => r.address),
                data: Buffer.concat(chunks).toString('base64'),
            }));
            callback(null, 'queued');
        });
    },
});
server.listen(0, '127.0.0.1', () => console.log('PORT ' + server.server.address().port));
