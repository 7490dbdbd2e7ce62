// Keeps a module's library valid while its folders hold only headers.
