fingerprint=$(gpg --with-colons --list-keys releases@example.org | awk -F: '$1 == "fpr" { print $10; exit }')
gpg --quick-set-expire "$fingerprint" 2y
gpg --export releases@example.org >tokenstamp-archive-keyring.gpg
gpg --armor --export releases@example.org >tokenstamp-archive-keyring.asc
