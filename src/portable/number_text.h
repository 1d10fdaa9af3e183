// A limit's number as text, so that a message says the number its constant holds.
#ifndef NUMBER_TEXT_H
#define NUMBER_TEXT_H

// The digits of a constant #defined as a plain number (MAX_NAME_LENGTH is "259"), a literal that joins others.
#define NUMBER_TEXT(constant) NUMBER_TEXT_OF_DIGITS(constant)
#define NUMBER_TEXT_OF_DIGITS(digits) #digits

#endif
