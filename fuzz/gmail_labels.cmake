# The X-Gmail-Labels field of a mailbox (outside input) to labels, a route and folder names:
# no name made for the disk may leave the folder it is made in.
tarnwick_fuzzer(fuzz_gmail_labels SOURCES gmail_labels/GmailLabelsFuzzer.cpp LIBS tarnwick_output)
