# The code of the master boot record of an emulated hard disk, for any x86 in real mode.
#
# It loads the first sector of partition 0, shows a banner or a message, and starts that sector
# with DL = the drive and DS:SI = the partition's entry.
#
# The texts, the flag and the message have fixed offsets, which RootSector.h and the patches of
# hosts rely on. The code lies around them, and each .org fails the build if it outgrows its room.

        .intel_syntax noprefix
        .code16
        .arch   i8086

        .equ    LOADED_AT, 0x7C00       # Where every boot sector is run.
        .equ    MOVED_TO, 0x0600        # Where this one goes to make room.
        .equ    SECTOR_SIZE, 512
        .equ    SETUP_SIZE, 32          # The part that need not move.
        .equ    ENTRY, MOVED_TO + 446   # Partition 0.
        .equ    ACTIVE, 0x80
        .equ    SIGNATURE, 0xAA55
        .equ    ATTEMPTS, 6
        .equ    SHOW_BANNER, 0xAA
        .equ    BANNER_CHECK, 0x557E    # What check_banner makes of the banner below.

# The address of a label once the record has moved.
        .macro  point   register, label
        mov     \register, offset \label - start + MOVED_TO
        .endm

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, LOADED_AT
        sti
        mov     ds, ax
        mov     es, ax
        cld
        mov     si, LOADED_AT + SETUP_SIZE
        mov     di, MOVED_TO + SETUP_SIZE
        mov     cx, SECTOR_SIZE - SETUP_SIZE
        rep movsb
        jmp     0:MOVED_TO + SETUP_SIZE # Far, since some BIOSes come in at 07C0:0000.

        .org    SETUP_SIZE
        cmp     byte ptr [ENTRY], ACTIVE
        je      load
        int     0x18                    # Nothing to boot here: the BIOS may try its next drive.
cannot_load:
        point   si, error_loading
        jmp     fail
missing:
        point   si, missing_system
fail:
        call    print
halt:
        hlt
        jmp     halt

        .org    64
error_loading:
        .asciz  "Error loading operating system"
        .org    95
missing_system:
        .asciz  "Missing operating system"

load:
        mov     di, ATTEMPTS
read:
        mov     dx, [ENTRY]             # Drive and head. ACTIVE is the first hard disk, too.
        mov     cx, [ENTRY + 2]         # Sector and cylinder.
        mov     bx, LOADED_AT
        mov     ax, 0x0201              # Read one sector to ES:BX.
        int     0x13
        jnc     check_signature
        dec     di
        jz      cannot_load
        xor     ax, ax                  # Reset the disk system.
        int     0x13
        jmp     read

check_signature:
        cmp     word ptr [LOADED_AT + SECTOR_SIZE - 2], SIGNATURE
        jne     missing

check_banner:
        point   si, banner
        mov     cx, offset banner_end - banner
        xor     bx, bx
1:      lodsb
        rol     bx, 1
        xor     bl, al
        loop    1b
        cmp     bx, BANNER_CHECK
        jne     missing

        point   si, banner
        cmp     byte ptr [message_flag - start + MOVED_TO], SHOW_BANNER
        je      1f
        point   si, message
1:      call    print

        mov     si, ENTRY
        mov     dl, [si]
        jmp     0:LOADED_AT

# Shows the text at SI, up to its NUL.
print:
        lodsb
        test    al, al
        jz      1f
        mov     ah, 0x0E                # Teletype output,
        mov     bx, 0x0007              # on page 0, grey if the mode takes a colour.
        int     0x10
        jmp     print
1:      ret

        .org    232
banner:
        .asciz  "Vesk Boot-Loader V3.0\r\n\n"
banner_end:
        .org    257
        .ascii  "tolvo!"
        .org    263
message_flag:
        .byte   SHOW_BANNER
message:
        .org    446
