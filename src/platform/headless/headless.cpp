// In-memory backend: used by vellamorix-cli and by the tests.
