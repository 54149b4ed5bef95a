// The program's calls into FFmpeg (x86-64): one stub per function of KwFFmpegLoaderInternal.h, which
// jumps through its slot. A slot first holds the way to the loader (KwFFmpeg_Resolve), which loads the
// FFmpeg libraries on the first call of any of them, fills every slot and goes on to the function
// called, with the caller's arguments (registers and stack) as they were. The program therefore starts
// without FFmpeg's libraries, which only a video needs.

    .section .data.rel.kw_ffmpeg_slots, "aw"
    .p2align 3
    .globl KwFFmpeg_Slots
    .hidden KwFFmpeg_Slots
KwFFmpeg_Slots:

    .set kw_ffmpeg_index, 0

.macro KW_FFMPEG_STUB name
    .text
    .globl \name
    .type \name, @function
    .p2align 4
\name:
    endbr64
    jmp *(KwFFmpeg_Slots + 8 * kw_ffmpeg_index)(%rip)
    .size \name, . - \name
    .p2align 4
.Lkw_ffmpeg_first_\@:
    endbr64
    movl $kw_ffmpeg_index, %r11d
    jmp KwFFmpeg_FirstCall
    .section .data.rel.kw_ffmpeg_slots, "aw"
    .quad .Lkw_ffmpeg_first_\@
    .set kw_ffmpeg_index, kw_ffmpeg_index + 1
.endm

#define KW_FFMPEG_FUNCTION(library, name) KW_FFMPEG_STUB name
#include "KwFFmpegLoaderInternal.h"

// The first call of a function, its index in %r11: every argument register (the vector ones and %al of
// a variadic call too) is kept across the loader and the call goes on to the function.
    .text
    .p2align 4
    .type KwFFmpeg_FirstCall, @function
KwFFmpeg_FirstCall:
    pushq %rbp
    movq %rsp, %rbp
    subq $192, %rsp
    andq $-16, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movdqa %xmm0, 64(%rsp)
    movdqa %xmm1, 80(%rsp)
    movdqa %xmm2, 96(%rsp)
    movdqa %xmm3, 112(%rsp)
    movdqa %xmm4, 128(%rsp)
    movdqa %xmm5, 144(%rsp)
    movdqa %xmm6, 160(%rsp)
    movdqa %xmm7, 176(%rsp)
    movl %r11d, %edi
    call KwFFmpeg_Resolve
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movdqa 64(%rsp), %xmm0
    movdqa 80(%rsp), %xmm1
    movdqa 96(%rsp), %xmm2
    movdqa 112(%rsp), %xmm3
    movdqa 128(%rsp), %xmm4
    movdqa 144(%rsp), %xmm5
    movdqa 160(%rsp), %xmm6
    movdqa 176(%rsp), %xmm7
    movq %rbp, %rsp
    popq %rbp
    jmp *%r11
    .size KwFFmpeg_FirstCall, . - KwFFmpeg_FirstCall

    .section .note.GNU-stack, "", @progbits
