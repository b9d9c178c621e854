# Two boot sectors for tests under QEMU; Qemu.h says what they do and fills in their parameters.

        .intel_syntax noprefix
        .code16

        .equ    LOADED_AT, 0x7C00
        .equ    DEBUG_CONSOLE, 0xE9
        .equ    DEBUG_EXIT, 0xF4
        .equ    SCREEN, 0xB800
        .equ    PARAMETER, 384          # Offset in each sector.

# Shows the text at CS:SI.
        .macro  show
8:      lods    al, byte ptr cs:[si]
        test    al, al
        jz      9f
        mov     ah, 0x0E
        mov     bx, 0x0007
        int     0x10
        jmp     8b
9:
        .endm

# Sends the characters of the text screen to the debug console and ends QEMU.
        .macro  finish
        push    SCREEN
        pop     ds
        cld
        xor     si, si
        mov     cx, 80 * 25
8:      lodsw
        out     DEBUG_CONSOLE, al
        loop    8b
        mov     al, 42
        out     DEBUG_EXIT, al
        .endm

# The greeter, with the head of a FAT boot sector.

        .equ    TOTAL_SECTORS, LOADED_AT + 19
        .equ    SECTORS_PER_TRACK, LOADED_AT + 24
        .equ    HEADS, LOADED_AT + 26
        .equ    HIDDEN_SECTORS, LOADED_AT + 28
        .equ    LAST_SECTOR, 0x9000

greeter:
        jmp     1f
        nop
        .org    greeter + 90
1:      jmp     0:offset 1f - greeter + LOADED_AT
1:      cld
        mov     al, dl
        out     DEBUG_CONSOLE, al
        mov     cx, 16
1:      lodsb
        out     DEBUG_CONSOLE, al
        loop    1b

        xor     ax, ax
        mov     ds, ax
        mov     es, ax
        push    dx
        mov     si, LOADED_AT + PARAMETER
        show
        pop     bx

        mov     ax, [TOTAL_SECTORS]
        sub     ax, 1
        jc      2f
        add     ax, [HIDDEN_SECTORS]
        xor     dx, dx
        div     word ptr [SECTORS_PER_TRACK]
        mov     cl, dl
        inc     cl
        xor     dx, dx
        div     word ptr [HEADS]
        mov     ch, al
        mov     dh, dl
        mov     dl, bl
        mov     bx, LAST_SECTOR
        mov     ax, 0x0201
        int     0x13
        jc      2f
        mov     si, LAST_SECTOR
        show
2:      finish

        .org    greeter + PARAMETER
        .org    greeter + 510
        .word   0xAA55

# The saboteur. It stays in memory at HIDEOUT:0000.

        .equ    HIDEOUT, 0x2000
        .equ    HALT_LOOP, 0xFDEBF4     # The bytes of "1: hlt; jmp 1b".

        .macro  hook    number, handler
        mov     word ptr [4 * \number], offset \handler - saboteur
        mov     word ptr [4 * \number + 2], cs
        .endm

saboteur:
        xor     ax, ax
        mov     ds, ax
        push    HIDEOUT
        pop     es
        cld
        mov     si, LOADED_AT
        xor     di, di
        mov     cx, 512
        rep movsb
        jmp     HIDEOUT:offset 1f - saboteur

1:      mov     es, ax
        mov     bx, LOADED_AT
        mov     cx, 1
        mov     dx, 0x0080
        mov     ax, 0x0201
        int     0x13

        cli
        mov     eax, [4 * 0x08]
        mov     cs:[bios_timer - saboteur], eax
        mov     eax, [4 * 0x13]
        mov     cs:[bios_disk - saboteur], eax
        hook    0x08, timer
        hook    0x13, disk
        hook    0x18, no_boot
        sti
        # As some BIOSes do: another segment, and nothing useful in the registers.
        push    0x1234
        pop     ds
        std
        jmp     LOADED_AT >> 4:0

# Ends the run if the tick has woken code in segment 0 from a halt.
timer:
        push    bp
        mov     bp, sp
        cmp     word ptr [bp + 4], 0
        jne     1f
        mov     bp, [bp + 2]
        push    ds
        push    0
        pop     ds
        push    eax
        mov     eax, ds:[bp - 1]
        and     eax, 0xFFFFFF
        cmp     eax, HALT_LOOP
        pop     eax
        pop     ds
        jne     1f
        mov     cx, 1 + 16
        xor     al, al
2:      out     DEBUG_CONSOLE, al
        loop    2b
        finish
1:      pop     bp
        jmp     dword ptr cs:[bios_timer - saboteur]

disk:
        cmp     byte ptr cs:[resets_needed - saboteur], 0
        je      2f
        test    ah, ah
        jz      1f
        mov     ax, 0x8000              # Timeout.
        sti
        stc
        retf    2
1:      dec     byte ptr cs:[resets_needed - saboteur]
2:      jmp     dword ptr cs:[bios_disk - saboteur]

no_boot:
        pusha
        mov     si, offset no_boot_text - saboteur
        show
        popa
        iret

no_boot_text:
        .asciz  "No bootable disk\r\n"
bios_timer:
        .long   0
bios_disk:
        .long   0

        .org    saboteur + PARAMETER
resets_needed:
        .org    saboteur + 510
        .word   0xAA55
