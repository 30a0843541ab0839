// Anchor of the codec library.
