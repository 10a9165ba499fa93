gpg --quick-generate-key 'tokenstamp releases <releases@example.org>' ed25519 sign 2y
gpg --export releases@example.org >tokenstamp-archive-keyring.gpg
gpg --armor --export releases@example.org >tokenstamp-archive-keyring.asc
gpg --armor --export-secret-keys releases@example.org >tokenstamp-release-key.secret.asc
