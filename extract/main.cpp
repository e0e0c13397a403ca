// tsextract: tests or extracts a collection file.
int main() { return 0; }
